// velnorctl: the command-line companion of the card manager, for scripts, headless machines
// and end-to-end tests. Built on the card engine's own operations, so a card made or mounted
// here is the same as one made or mounted from the window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/CardCreation.h"
#include "engine/CardDismount.h"
#include "engine/CardHeader.h"
#include "engine/CardListStore.h"
#include "engine/CardOperations.h"
#include "engine/HostDeviceManager.h"
#include "engine/KeyFile.h"
#include "engine/MountProtocol.h"
#include "platform/core/ProcessProtection.h"
#include "platform/core/Text.h"
#include "platform/core/Wipe.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/files/Device.h"
#include "platform/registry/Registry.h"
#include "skin/RegSettings.h"
#include "tools/velnorctl/PasswordInput.h"

namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

constexpr const char* kUsage =
    "usage: velnorctl [--device DIR] COMMAND\n"
    "  create NAME --size MB [--timeout MIN] [--password-stdin]\n"
    "  list\n"
    "  mount NAME [--password-stdin]\n"
    "  dismount NAME|all\n"
    "  path NAME\n"
    "  devhost start|stop|status\n";

constexpr std::uint32_t kMaxCardMegabytes = 256;
constexpr std::uint32_t kMinTimeoutMinutes = 5;
constexpr std::uint32_t kMaxTimeoutMinutes = 180;

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// The card manager's own words, so a message reads the same from the window and from here.
int Fail(std::u16string_view message) { return Fail(Utf16ToUtf8(message)); }

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

std::optional<std::uint32_t> ParseNumber(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(text));
}

// The engine objects of one run, on the process-wide device and registry.
struct Engine {
  platform::Device& device = platform::ThisDevice();
  platform::Registry& registry = platform::ThisRegistry();
  CRegSettings& settings = ThisRegSettings();
  engine::CardListStore store{registry, settings, device};
  // Shared with the protocol's workers, and the device given, so that mounts and dismounts of
  // other programs of the device wait for this one's.
  engine::MountProtocol protocol{device, registry, std::make_shared<engine::HostDeviceManager>(device),
                                 engine::InstallationFolder()};

  std::optional<engine::ListedCard> FindListed(std::u16string_view name) const {
    for (engine::ListedCard& card : store.ListAllCards()) {
      if (card.name == name) return card;
    }
    return std::nullopt;
  }
};

int Create(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  engine::NewCardRequest request;
  request.name = Utf8ToUtf16(args[0]);
  std::optional<std::uint32_t> megabytes;
  std::uint32_t minutes = 0;
  bool passwordFromStdin = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--size" && i + 1 < args.size()) {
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
  if (!megabytes || *megabytes == 0 || *megabytes > kMaxCardMegabytes) {
    return Fail("The size must be from 1 to 256 MB (--size MB).");
  }
  if (minutes != 0 && (minutes < kMinTimeoutMinutes || minutes > kMaxTimeoutMinutes)) {
    return Fail("The time-out must be from 5 to 180 minutes.");
  }
  if (!engine::IsUsableCardName(request.name)) return Fail(engine::kUnusableCardNameText);
  Engine engine;
  // The card's folder appears in the root when it is mounted; it must not cover one that exists.
  if (engine.device.Exists(u"\\" + request.name) || engine.FindListed(request.name)) {
    return Fail("A card or folder named " + args[0] + " exists already.");
  }
  request.size = *megabytes << 20;
  request.timeout = minutes * 60000;
  if (passwordFromStdin || ::isatty(0)) {
    std::optional<std::u16string> password = velnorctl::ReadPassword(passwordFromStdin, "Password (empty for none): ");
    const platform::WipeOnExit wipePassword(password);
    if (!password) return Fail("No password was given.");
    // The request wipes its copy when it goes.
    request.password = *password;
  }
  const engine::CreateCardResult result = engine::CreateCard(engine.device, engine.store, request);
  switch (result.error) {
    case engine::CreateCardError::None:
      std::printf("%s\n", Utf16ToUtf8(result.record.file).c_str());
      return 0;
    case engine::CreateCardError::UnusablePassword:
      return Fail("A password may hold only characters up to U+00FF.");
    case engine::CreateCardError::AlreadyExists:
      return Fail("A card file named " + args[0] + " exists already.");
    default:
      return Fail("Create new card failed!");
  }
}

int List() {
  Engine engine;
  for (const engine::ListedCard& card : engine.store.ListAllCards()) {
    const bool mounted = engine.protocol.FindHandleByFolder(card.name) != 0;
    const auto header = engine::ReadCardHeader(engine.device, card.file);
    std::printf("%-20s %-9s %10s %10s %-8s %s\n", Utf16ToUtf8(card.name).c_str(), mounted ? "mounted" : "-",
                header ? Utf16ToUtf8(header->sizeText).c_str() : "?", header ? Utf16ToUtf8(header->usedText).c_str() : "?",
                header && header->header.passwordRequired ? "password" : "-", Utf16ToUtf8(card.file).c_str());
  }
  return 0;
}

int Mount(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--password-stdin")) return Usage();
  Engine engine;
  const std::u16string name = Utf8ToUtf16(args[0]);
  const std::optional<engine::ListedCard> card = engine.FindListed(name);
  if (!card) return Fail(engine::kMountNoSourceText);
  if (engine.protocol.FindHandleByFolder(name) != 0) return Fail("The card " + args[0] + " is mounted already.");
  const auto header = engine::ReadCardHeader(engine.device, card->file);
  if (!header) return Fail(engine::kMountNoSourceText);

  engine::CardKey cardKey{engine::kNoPasswordKey};
  if (header->header.passwordRequired != 0) {
    std::optional<std::u16string> password = velnorctl::ReadPassword(args.size() == 2, "Password: ");
    const platform::WipeOnExit wipePassword(password);
    if (!password || password->empty()) return Fail(engine::kMountEmptyPasswordText);
    if (!engine::ReadKeyFile(engine.device, engine::KeyFilePathOf(card->file), *password, cardKey)) {
      return Fail(engine::kPasswordInvalidText);
    }
  }
  const std::uint32_t handle = engine.protocol.MountCard(card->file, name, cardKey.view(), header->header.size,
                                                         header->header.timeout);
  if (handle == 0) return Fail(engine::kMountFailedText);
  std::printf("%s\n", (engine.device.root() / args[0]).c_str());
  return 0;
}

int Dismount(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  Engine engine;
  const std::u16string nameOrAll = Utf8ToUtf16(args[0]);
  const std::vector<std::u16string> folders = engine::DismountCards(engine.protocol, nameOrAll);
  // "all" fails for a card it could not dismount; a name also when no card was mounted there.
  const bool failed =
      nameOrAll == engine::kDismountAll ? engine.protocol.ListMountedHandles({}) != 0 : folders.empty();
  if (failed) return Fail(engine::kDismountFailedText);
  return 0;
}

int Path(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  Engine engine;
  if (engine.protocol.FindHandleByFolder(Utf8ToUtf16(args[0])) == 0) return Fail("The card " + args[0] + " is not mounted.");
  std::printf("%s\n", (engine.device.root() / args[0]).c_str());
  return 0;
}

int DeviceHost(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  platform::DeviceHostClient client(platform::ThisDevice());
  if (args[0] == "start") return client.EnsureRunning() ? 0 : Fail("The device host did not start.");
  if (args[0] == "stop") return client.Stop() ? 0 : Fail("The device host did not stop.");
  if (args[0] == "status") {
    const auto status = client.Call({{"call", "Status"}}, false);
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
  if (args.size() >= 2 && args[0] == "--device") {
    // Before the first platform call: the process-wide device is made from it.
    ::setenv("VELNOR_DEVICE", args[1].c_str(), 1);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  const std::string command = args[0];
  args.erase(args.begin());
  try {
    if (command == "create") return Create(args);
    if (command == "list") return List();
    if (command == "mount") return Mount(args);
    if (command == "dismount") return Dismount(args);
    if (command == "path") return Path(args);
    if (command == "devhost") return DeviceHost(args);
  } catch (const std::exception& error) {
    return Fail(std::string("velnorctl: ") + error.what());
  }
  return Usage();
}
