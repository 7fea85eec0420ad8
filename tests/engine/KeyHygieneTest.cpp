// No password or card key stays behind in memory its holder freed. Each holder is run under a
// watch that searches every freed block for the secret the test gave it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/CardCreation.h"
#include "engine/CardKey.h"
#include "engine/CardListStore.h"
#include "platform/core/Wipe.h"
#include "platform/registry/Registry.h"
#include "platform/ui/controls/EditModel.h"
#include "skin/RegSettings.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/engine/FreedMemoryWatch.h"
#include "tests/support/TempDevice.h"
#include "tools/velnorctl/PasswordInput.h"

namespace {

using testing_support::BytesOf;
using testing_support::FreedMemoryWatch;

// Longer than any string keeps inside itself, so every copy lives in a block of its own.
constexpr std::u16string_view kPassword = u"Tr0ub4dor&3-horse-battery-staple";
constexpr std::string_view kPasswordUtf8 = "Tr0ub4dor&3-horse-battery-staple";

// Keeps the compiler from leaving out a buffer that nothing reads.
void Escape(const void* data) { asm volatile("" : : "g"(data) : "memory"); }

// The watch itself: it must see a secret freed as it was, or the tests below prove nothing.
TEST(FreedMemoryWatch, SeesASecretFreedAsItWasAndNotOneWipedFirst) {
  {
    FreedMemoryWatch watch({kPasswordUtf8});
    {
      const std::string left(kPasswordUtf8);
      Escape(left.data());
    }
    EXPECT_EQ(watch.hits(), 1);
  }
  const std::string wideBytes = BytesOf(kPassword);
  FreedMemoryWatch watch({kPasswordUtf8, wideBytes});
  {
    std::string narrow(kPasswordUtf8);
    std::u16string wide(kPassword);
    std::optional<std::vector<char16_t>> units(std::in_place, kPassword.begin(), kPassword.end());
    platform::WipeContents(narrow);
    platform::WipeContents(wide);
    platform::WipeContents(units);
  }
  EXPECT_EQ(watch.hits(), 0);
}

TEST(Wipe, WipeOnExitClearsWhicheverWayTheScopeEnds) {
  FreedMemoryWatch watch({kPasswordUtf8});
  const auto leaveEarly = [](bool early) {
    std::string secret(kPasswordUtf8);
    const platform::WipeOnExit wipe(secret);
    if (early) return 1;
    throw std::runtime_error("failed");
  };
  EXPECT_EQ(leaveEarly(true), 1);
  EXPECT_THROW(leaveEarly(false), std::runtime_error);
  EXPECT_EQ(watch.hits(), 0);
}

// A container that never held anything may have no storage at all (a null data()). There is
// nothing to clear, and the null pointer must not reach explicit_bzero, which takes none even
// for no bytes: the registry wiped an empty value this way. The sanitizer build stops on it.
TEST(Wipe, AContainerWithoutStorageIsLeftAlone) {
  std::vector<std::byte> none;
  std::optional<std::vector<char16_t>> noUnits(std::in_place);
  ASSERT_EQ(none.data(), nullptr);
  ASSERT_EQ(noUnits->data(), nullptr);
  platform::WipeContents(none);
  platform::WipeContents(noUnits);
  platform::WipeMemory(nullptr, 0);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(noUnits.has_value() && noUnits->empty());
}

TEST(CardKeyHygiene, NoCopyOfAKeyOutlivesIt) {
  const std::string keyBytes = BytesOf(u"ABCDEFGHJKLMNPQR");
  FreedMemoryWatch watch({keyBytes});
  {
    const auto key = std::make_unique<engine::CardKey>(u"ABCDEFGHJKLMNPQR");
    const auto copy = std::make_unique<engine::CardKey>(*key);
    std::vector<engine::CardKey> keys(3, *key);
  }
  EXPECT_EQ(watch.hits(), 0);
}

// A new card's request carried its password into freed memory.
TEST(NewCardRequestHygiene, ThePasswordGoesWithTheRequest) {
  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
  CRegSettings settings{registry};
  engine::CardListStore store{registry, settings, temp.device()};
  const std::string passwordBytes = BytesOf(kPassword);
  FreedMemoryWatch watch({passwordBytes});
  {
    engine::NewCardRequest request;
    request.name = u"Vault";
    request.size = 1u << 20;
    request.password = kPassword;
    ASSERT_EQ(engine::CreateCard(temp.device(), store, request).error, engine::CreateCardError::None);
    const engine::NewCardRequest copy = request;
  }
  EXPECT_EQ(watch.hits(), 0);
}

// A password field's text, typed a character at a time as a user types it, grew through
// buffers that were freed with the characters so far in them.
TEST(PasswordEditHygiene, TypingEditingAndClosingLeaveNoTextBehind) {
  const std::string typedBytes = BytesOf(kPassword.substr(0, 20));
  FreedMemoryWatch watch({typedBytes});
  {
    platform::controls::EditModel model;
    for (char16_t c : kPassword) model.Insert(std::u16string_view(&c, 1));
    model.MoveCaret(10, false);
    model.MoveCaret(30, true);
    model.Insert(u"x");
    model.DeleteBackward();
    model.SetText(kPassword);
    model.Select(0, -1);
    model.Insert(kPassword);
    model.SetLimit(8);
    model.SetText(u"");
    model.Insert(kPassword);  // cut at the limit
    model.SetText(kPassword);
    const platform::controls::EditModel copy = model;
  }
  EXPECT_EQ(watch.hits(), 0);
}

// Replaces standard input with a pipe holding `input` for as long as it lives.
class StandardInputFrom {
 public:
  explicit StandardInputFrom(std::string_view input) : saved_(::dup(STDIN_FILENO)) {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    EXPECT_EQ(::write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(ends[1]);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
  }
  ~StandardInputFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;

 private:
  int saved_;
};

// velnorctl read the line through a stream that grew its buffer as the line came in, leaving
// the first part of the password in each buffer it gave up.
TEST(VelnorCtlPasswordHygiene, ReadingAPasswordLeavesNoCopyBehind) {
  constexpr std::string_view kLine = "Tr0ub4dor&3-horse-battery-staple and some more words\r\n";
  const StandardInputFrom input(kLine);
  const std::string wideBytes = BytesOf(kPassword.substr(0, 24));
  FreedMemoryWatch watch({kLine.substr(0, 24), wideBytes});
  {
    std::optional<std::u16string> password = velnorctl::ReadPassword(true, "");
    ASSERT_TRUE(password);
    EXPECT_EQ(*password, u"Tr0ub4dor&3-horse-battery-staple and some more words");
    platform::WipeContents(password);  // the caller's part
  }
  EXPECT_EQ(watch.hits(), 0);
}

TEST(VelnorCtlPasswordInput, ReadsOneLineAndNothingAtTheEnd) {
  struct Case {
    std::string_view input;
    std::optional<std::u16string> password;
  };
  const std::string longLine(1000, 'p');
  const Case cases[] = {
      {"secret\n", u"secret"},
      {"secret\r\nnext line\n", u"secret"},
      {"no line end", u"no line end"},
      {"\n", u""},
      {"caf\xC3\xA9\n", u"caf\u00E9"},
      {"", std::nullopt},
      {longLine, std::u16string(1000, u'p')},
  };
  for (const Case& c : cases) {
    const StandardInputFrom input(c.input);
    EXPECT_EQ(velnorctl::ReadPassword(true, ""), c.password) << c.input;
  }
}

// The driver made the card's key string from its "Password" value and freed it as it was.
TEST(DriverKeyHygiene, StartingAndEndingAnInstanceLeaveNoKeyString) {
  driver_test::CardSettings settings;
  settings.password = u"K3y-0f-16-chars!";
  FreedMemoryWatch watch({"K3y-0f-16-chars!"});
  {
    driver_test::MountedCard card(settings);
    ASSERT_TRUE(card);
  }
  EXPECT_EQ(watch.hits(), 0);
}

// The registry hands a card key from the mount protocol to the driver: neither the bytes it
// stores nor those it reads back stay in freed memory. (SQLite's own buffers are its business.)
TEST(RegistryHygiene, WritingAndReadingAKeyLeaveNoCopyBehind) {
  testing_support::TempDevice temp;
  platform::Registry registry(temp.device());
  const std::string keyBytes = BytesOf(kPassword);
  FreedMemoryWatch watch({keyBytes});
  {
    platform::RegistryKey key;
    ASSERT_EQ(registry.CreateKey(platform::RootKey::LocalMachine, u"Drivers\\Builtin\\Hygiene", key), 0u);
    ASSERT_EQ(key.SetString(u"Password", kPassword), 0u);
    std::u16string back;
    ASSERT_EQ(key.QueryString(u"Password", back), 0u);
    EXPECT_EQ(back, kPassword);
    std::byte raw[128];
    std::uint32_t size = sizeof raw;
    ASSERT_EQ(key.QueryValue(u"Password", nullptr, raw, &size), 0u);
    platform::WipeContents(back);
    platform::WipeMemory(raw, sizeof raw);
  }
  EXPECT_EQ(watch.hits(), 0);
}

}  // namespace
