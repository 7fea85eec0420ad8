// velnorctl: the command-line companion of the card manager, for scripts, headless machines
// and end-to-end tests. Built on the card engine's own operations, so a card made or mounted
// here is the same as one made or mounted from the window.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/CardCreation.h"
#include "engine/CardDismount.h"
#include "engine/CardEditing.h"
#include "engine/CardEngine.h"
#include "engine/CardHeader.h"
#include "engine/CardName.h"
#include "platform/core/ProcessProtection.h"
#include "platform/core/Text.h"
#include "platform/core/Wipe.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/devhost/HostProtocol.h"
#include "tools/velnorctl/CommandLine.h"
#include "tools/velnorctl/PasswordInput.h"
#include "tools/velnorctl/StorageCardCommands.h"

namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;
using velnorctl::Confirmed;
using velnorctl::Fail;
using velnorctl::ParseNumber;
using velnorctl::Usage;

// Create accepts from 1 to this many megabytes; its error message spells the same bounds out as
// literal text, so the two change together.
constexpr std::uint32_t kMaxCardMegabytes = 256;
// Create and Timeout share these bounds, and both let a time-out of 0 through before checking
// them.
constexpr std::uint32_t kMinTimeoutMinutes = 5;
constexpr std::uint32_t kMaxTimeoutMinutes = 180;
// What the card manager's new card wizard offers.
constexpr std::uint32_t kDefaultTimeoutMinutes = 5;

// The card manager's own words, so a message reads the same from the window and from here.
int Fail(std::u16string_view message) { return Fail(Utf16ToUtf8(message)); }

// The password comes from standard input or the terminal, asked only for a card that has one.
class TerminalPrompts : public engine::OperationPrompts {
 public:
  // True makes ReadPassword read from standard input rather than the terminal; Mount sets it from
  // --password-stdin.
  explicit TerminalPrompts(bool fromStandardInput) : fromStandardInput_(fromStandardInput) {}
  std::u16string AskPassword() override {
    // A nullopt from ReadPassword turns into an empty string in the return; the copy is made
    // before WipeOnExit clears the local optional as the function returns.
    std::optional<std::u16string> password = velnorctl::ReadPassword(fromStandardInput_, "Password: ");
    const platform::WipeOnExit wipePassword(password);
    // The engine wipes the copy it is given.
    return password ? *password : std::u16string();
  }

 private:
  bool fromStandardInput_;
};

// A sector of a storage card that keeps failing: the question on the terminal; a script is not
// asked, and the transfer is given up.
class TerminalRetryPrompt : public engine::SectorRetryPrompt {
 public:
  bool AskRetry(std::u16string_view text, std::u16string_view caption) override {
    // The question goes to standard error, so standard output keeps only what scripts read: paths,
    // names and lists.
    std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
    return Confirmed(u"Retry?", false);
  }
};

// The folder of a position named on the command line: "\" for main memory, "\NAME\" for a
// storage card the device has (its name compared without regard to case); nothing once the user
// has been told which there are.
std::optional<std::u16string> PositionFolderOf(engine::CardEngine& engine, const std::string& position) {
  // The position is converted once and compared without regard to case against each name the
  // engine offers.
  const std::u16string wanted = Utf8ToUtf16(position);
  std::string known;
  // Taken by value because the loop strips the copy's leading backslashes below.
  for (std::u16string name : engine.StoragePositions()) {
    // Main memory matches by its own position name and yields kMainMemoryPosition; it is never
    // added to `known`, so the failure message lists storage cards only.
    if (name == engine::kMainMemoryPositionName) {
      if (platform::EqualsNoCase(wanted, name)) return std::u16string(engine::kMainMemoryPosition);
      continue;
    }
    // Leading backslashes are dropped before comparing: a position name "\Card" is matched by
    // "card" and gives the folder "\Card\". A name made only of backslashes becomes empty, since
    // erase(0, npos) clears it.
    name.erase(0, name.find_first_not_of(u'\\'));
    if (platform::EqualsNoCase(wanted, name)) return u"\\" + name + u"\\";
    known += (known.empty() ? "" : ", ") + Utf16ToUtf8(name);
  }
  // Fail's exit code is dropped here; the caller sees nullopt and returns 1 itself.
  Fail("No storage card named " + position + (known.empty() ? "; the device has none." : "; the device has " + known + "."));
  return std::nullopt;
}

// Engine messages carry UTF-16 text; this forwards it to the UTF-16 overload above.
int Fail(const engine::UserMessage& message) { return Fail(message.text); }

// The named listed card, or nothing once the user has been told.
std::optional<engine::ListedCard> ListedCardNamed(const engine::CardEngine& engine, const std::string& name) {
  std::optional<engine::ListedCard> card = engine.cardList.FindCard(Utf8ToUtf16(name));
  if (!card) Fail("No card named " + name + " is listed.");
  return card;
}

// Validation runs in a fixed order (options, size, time-out, name, password) before any engine is
// built, so a bad command line touches nothing on the device.
int Create(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  engine::NewCardRequest request;
  request.name = Utf8ToUtf16(args[0]);
  std::optional<std::uint32_t> megabytes;
  std::uint32_t minutes = kDefaultTimeoutMinutes;
  bool passwordFromStdin = false;
  std::optional<std::string> position;
  // An option that needs a value but comes last, or any unknown word, falls through to Usage.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--on" && i + 1 < args.size()) {
      position = args[++i];
    } else if (args[i] == "--size" && i + 1 < args.size()) {
      megabytes = ParseNumber(args[++i]);
      if (!megabytes) return Fail("The size must be a whole number of megabytes.");
    } else if (args[i] == "--timeout" && i + 1 < args.size()) {
      const auto parsed = ParseNumber(args[++i]);
      if (!parsed) return Fail("The time-out must be a whole number of minutes.");
      minutes = *parsed;
    } else if (args[i] == "--password-stdin") {
      passwordFromStdin = true;
    } else {
      return Usage();
    }
  }
  // A missing --size is refused too, since there is no default size.
  if (!megabytes || *megabytes == 0 || *megabytes > kMaxCardMegabytes) {
    return Fail("The size must be from 1 to 256 MB (--size MB).");
  }
  if (minutes != 0 && (minutes < kMinTimeoutMinutes || minutes > kMaxTimeoutMinutes)) {
    return Fail("The time-out must be from 5 to 180 minutes.");
  }
  if (!engine::IsUsableCardName(request.name)) return Fail(engine::kUnusableCardNameText);
  // Megabytes to bytes: 16 MB becomes 16 << 20 = 16,777,216. The largest size allowed, 256 << 20 =
  // 268,435,456, still fits in 32 bits.
  request.size = *megabytes << 20;
  // Minutes to milliseconds: 180 becomes 10,800,000; a time-out of 0 stays 0.
  request.timeout = minutes * 60000;
  // A password is asked for only with --password-stdin or when standard input is a terminal; a
  // script without the flag makes a card with no password and is never blocked on a prompt.
  if (passwordFromStdin || ::isatty(0)) {
    std::optional<std::u16string> password = velnorctl::ReadPassword(passwordFromStdin, "Password (empty for none): ");
    const platform::WipeOnExit wipePassword(password);
    // No answer at all is a failure; an empty answer, as the prompt says, means no password.
    if (!password) return Fail("No password was given.");
    // The request wipes its copy when it goes.
    request.password = *password;
  }
  engine::CardEngine engine;
  if (position) {
    const std::optional<std::u16string> folder = PositionFolderOf(engine, *position);
    // PositionFolderOf has already printed which storage cards exist.
    if (!folder) return 1;
    request.positionFolder = *folder;
  }
  TerminalRetryPrompt retryPrompt;
  const engine::CreateCardResult result = engine.Create(request, retryPrompt);
  switch (result.error) {
    case engine::CreateCardError::None:
      std::printf("%s\n", Utf16ToUtf8(result.record.file).c_str());
      return 0;
    case engine::CreateCardError::NameTaken:
      return Fail("A card or folder named " + args[0] + " exists already.");
    case engine::CreateCardError::UnusablePassword:
      return Fail("A password may hold only characters up to U+00FF.");
    case engine::CreateCardError::AlreadyExists:
      return Fail("A card file named " + args[0] + " exists already.");
    case engine::CreateCardError::StorageCardFull:
      // Without --on the storage card name prints as an empty string.
      return Fail("The storage card " + position.value_or("") + " has too little free space for this card.");
    default:
      return Fail("Create new card failed!");
  }
}

int List() {
  const engine::CardEngine engine;
  // Each card reports its mount state and header; "?" stands for any figure whose header could not
  // be read.
  for (const engine::ListedCard& card : engine.cardList.ListAllCards()) {
    const bool mounted = engine.IsMounted(card.name);
    const auto header = engine::ReadCardHeader(engine.device, card.file);
    std::printf("%-20s %-9s %10s %10s %-8s %s\n", Utf16ToUtf8(card.name).c_str(), mounted ? "mounted" : "-",
                header ? Utf16ToUtf8(header->sizeText).c_str() : "?", header ? Utf16ToUtf8(header->usedText).c_str() : "?",
                header && header->header.passwordRequired ? "password" : "-", Utf16ToUtf8(card.file).c_str());
  }
  return 0;
}

int Mount(const std::vector<std::string>& args) {
  // Only the forms "NAME" and "NAME --password-stdin" are accepted.
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--password-stdin")) return Usage();
  engine::CardEngine engine;
  const std::optional<engine::ListedCard> card = engine.cardList.FindCard(Utf8ToUtf16(args[0]));
  if (!card) return Fail(engine::kMountNoSourceText);
  TerminalPrompts prompts(args.size() == 2);
  const engine::MountResult result = engine.Mount(*card, prompts);
  if (result == engine::MountResult::AlreadyMounted) return Fail("The card " + args[0] + " is mounted already.");
  if (result != engine::MountResult::Mounted) return Fail(engine::FailureText(result));
  // The path printed is built from the name as typed, not from the listed card's name.
  std::printf("%s\n", (engine.device.root() / args[0]).c_str());
  return 0;
}

int Dismount(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  engine::CardEngine engine;
  const std::u16string nameOrAll = Utf8ToUtf16(args[0]);
  // The all-cards word goes through DismountCards, whose own result is not used; success is judged
  // afterwards from what ListMountedHandles reports.
  if (nameOrAll == engine::kDismountAll) {
    // As the dismount program does it; fails for a card it could not dismount.
    engine::DismountCards(engine.protocol, nameOrAll);
    return engine.protocol.ListMountedHandles({}) != 0 ? Fail(engine::kDismountFailedText) : 0;
  }
  // A password asked for during a dismount comes from the terminal, never from standard input.
  TerminalPrompts prompts(false);
  const engine::DismountResult result = engine.Dismount(nameOrAll, prompts);
  return result == engine::DismountResult::Dismounted ? 0 : Fail(engine::FailureText(result));
}

int Path(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  const engine::CardEngine engine;
  if (!engine.IsMounted(Utf8ToUtf16(args[0]))) return Fail("The card " + args[0] + " is not mounted.");
  std::printf("%s\n", (engine.device.root() / args[0]).c_str());
  return 0;
}

int ChangePassword(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  const engine::CardEngine engine;
  const std::optional<engine::ListedCard> card = ListedCardNamed(engine, args[0]);
  if (!card) return 1;
  // When standard input is not a terminal, every password below is read from it instead.
  const bool fromTerminal = ::isatty(STDIN_FILENO) != 0;
  std::optional<std::u16string> oldPassword = velnorctl::ReadPassword(!fromTerminal, "Old password: ");
  const platform::WipeOnExit wipeOld(oldPassword);
  std::optional<std::u16string> newPassword = velnorctl::ReadPassword(!fromTerminal, "New password: ");
  const platform::WipeOnExit wipeNew(newPassword);
  // From a terminal the new password is typed twice, as in the window; a script gives it once.
  std::optional<std::u16string> retyped = fromTerminal ? velnorctl::ReadPassword(false, "Retype password: ") : newPassword;
  const platform::WipeOnExit wipeRetyped(retyped);
  // A missing answer is passed as an empty string; the engine judges old, new and retyped together
  // and returns the message on failure.
  const engine::PasswordChange result =
      engine::ChangeCardPassword(engine.device, card->file, oldPassword.value_or(u""), newPassword.value_or(u""),
                                 retyped.value_or(u""));
  if (result != engine::PasswordChange::Changed) return Fail(engine::MessageOf(result));
  return 0;
}

// Renaming and the time-out are refused while mounted, as the properties dialog disables them.
int RefuseWhileMounted(const engine::CardEngine& engine, const std::string& name) {
  // Returns 0 when the card is not mounted, so callers can test the result with `if (const int
  // refused = ...)`.
  if (!engine.IsMounted(Utf8ToUtf16(name))) return 0;
  return Fail("The card " + name + " is mounted; dismount it first.");
}

int Rename(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  engine::CardEngine engine;
  const std::optional<engine::ListedCard> card = ListedCardNamed(engine, args[0]);
  if (!card) return 1;
  if (const int refused = RefuseWhileMounted(engine, args[0])) return refused;
  const engine::NameCheck check = engine::CheckCardName(engine.device, engine.cardList, Utf8ToUtf16(args[1]), card->name);
  if (check != engine::NameCheck::Usable) return Fail(engine::MessageOf(check));
  // Only the trimmed name is stored; a rename that trims to the current name succeeds without
  // writing anything.
  const std::u16string newName = engine::TrimmedName(Utf8ToUtf16(args[1]));
  if (newName == card->name) return 0;
  if (engine::RenameListedCard(engine.cardList, card->name, newName, card->file) != engine::CardEditResult::Done) {
    return Fail(engine::kRenameFailedText);
  }
  return 0;
}

int Timeout(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  const engine::CardEngine engine;
  const std::optional<engine::ListedCard> card = ListedCardNamed(engine, args[0]);
  if (!card) return 1;
  if (const int refused = RefuseWhileMounted(engine, args[0])) return refused;
  // The time-out is parsed only after the card is found and known not to be mounted.
  const auto minutes = ParseNumber(args[1]);
  if (!minutes || (*minutes != 0 && (*minutes < kMinTimeoutMinutes || *minutes > kMaxTimeoutMinutes))) {
    return Fail("The time-out must be from 5 to 180 minutes.");
  }
  if (engine::WriteCardTimeout(engine.device, card->file, *minutes * 60000) != engine::CardEditResult::Done) {
    return Fail(engine::kTimeoutFailedText);
  }
  return 0;
}

int Resize(const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "--yes")) return Usage();
  const engine::CardEngine engine;
  const std::optional<engine::ListedCard> card = ListedCardNamed(engine, args[0]);
  if (!card) return 1;
  const auto reading = engine::ReadCardHeader(engine.device, card->file);
  if (!reading) return Fail(engine::kResizeFailedText);
  const auto megabytes = ParseNumber(args[1]);
  if (!megabytes) return Fail("The size must be a whole number of megabytes.");
  // The plan weighs the requested size against the bytes the header says are in use.
  const engine::ResizePlan plan = engine::PlanResize(engine.device, card->file, reading->header.used, *megabytes);
  if (plan.check == engine::ResizeCheck::CutsData) {
    // A size that cuts into data is written only after confirmation; --yes stands in for that
    // answer.
    if (!Confirmed(engine::MessageOf(plan).text, args.size() == 3)) {
      return Fail("New size is too small, some data of this card will be corrupted! (--yes resizes all the same)");
    }
  } else if (plan.check != engine::ResizeCheck::Fits) {
    return Fail(engine::MessageOf(plan));
  }
  // An unchanged size writes nothing and still succeeds.
  if (plan.newSize == reading->header.size) return 0;
  if (engine::WriteResizedHeader(engine.device, card->file, plan.newSize) != engine::CardEditResult::Done) {
    return Fail(engine::kResizeFailedText);
  }
  return 0;
}

int Delete(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--yes")) return Usage();
  engine::CardEngine engine;
  const std::optional<engine::ListedCard> card = ListedCardNamed(engine, args[0]);
  if (!card) return 1;
  // The confirmation comes before the engine is asked, so a refusal changes nothing.
  if (!Confirmed(engine::kDeleteConfirmText, args.size() == 2)) return Fail("Not deleted (--yes deletes without asking).");
  TerminalPrompts prompts(false);
  if (!engine.Delete(*card, prompts)) return Fail(engine::kDeleteFailedText);
  return 0;
}

int Add(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  engine::CardEngine engine;
  std::u16string path = Utf8ToUtf16(args[0]);
  // A word starting with '/' is a host path; any other word is passed on as a device path.
  if (!args[0].empty() && args[0].front() == '/') {
    // A host path inside the device's folder names the same file by its device path.
    const std::filesystem::path relative = std::filesystem::path(args[0]).lexically_relative(engine.device.root());
    // Example: with root /home/u/dev, "/home/u/dev/cards/a.crd" becomes "\cards\a.crd", while
    // "/tmp/a.crd" gives "../../tmp/a.crd" and is refused.
    if (relative.empty() || *relative.begin() == "..") {
      return Fail("The card file must lie on the device, under " + engine.device.root().string() + ".");
    }
    path = u"\\" + Utf8ToUtf16(relative.string());
    std::replace(path.begin(), path.end(), u'/', u'\\');
  }
  const engine::AddedCard added = engine::AddExistingCard(engine.device, engine.cardList, path);
  if (added.check != engine::AddCheck::Added) return Fail(engine::MessageOf(added.check, path));
  std::printf("%s\n", Utf16ToUtf8(added.record.name).c_str());
  return 0;
}

int DeviceHost(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  platform::DeviceHostClient client(platform::ThisDevice());
  if (args[0] == "start") return client.EnsureRunning() ? 0 : Fail("The device host did not start.");
  if (args[0] == "stop") return client.Stop() ? 0 : Fail("The device host did not stop.");
  if (args[0] == "status") {
    const auto status = client.Call({{platform::host_protocol::kCallField, platform::host_protocol::kStatus}}, false);
    // Exit code 3 tells a stopped host apart from a failure, which returns through Fail.
    if (!status) {
      std::printf("not running\n");
      return 3;
    }
    std::printf("%s\n", status->dump(2).c_str());
    return 0;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  platform::ProtectThisProcess();
  std::vector<std::string> args(argv + 1, argv + argc);
  // --device is recognised only as the first two words and is removed before the command is read.
  if (args.size() >= 2 && args[0] == "--device") {
    // Before the first platform call: the process-wide device is made from it.
    ::setenv("VELNOR_DEVICE", args[1].c_str(), 1);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  // A copy is needed: erasing the first element would leave a reference to args[0] pointing at the
  // next word.
  const std::string command = args[0];
  args.erase(args.begin());
  try {
    if (command == "create") return Create(args);
    if (command == "list") return List();
    if (command == "mount") return Mount(args);
    if (command == "dismount") return Dismount(args);
    if (command == "path") return Path(args);
    if (command == "passwd") return ChangePassword(args);
    if (command == "rename") return Rename(args);
    if (command == "timeout") return Timeout(args);
    if (command == "resize") return Resize(args);
    if (command == "delete") return Delete(args);
    if (command == "add") return Add(args);
    if (command == "storage-card") return velnorctl::StorageCard(args);
    if (command == "devhost") return DeviceHost(args);
  } catch (const std::exception& error) {
    return Fail(std::string("velnorctl: ") + error.what());
  }
  // Reached only for a word that names no command.
  return Usage();
}
