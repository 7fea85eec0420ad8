// Another process using the registry of the device named by VELNOR_DEVICE, for the registry
// tests. Exits 0 when every call answered as expected, 1 (with a line on stderr) otherwise.
//
//   registry_worker stress NAME ROUNDS   many small transactions, see RunStress
//   registry_worker open                 open a fresh registry and write one value
//   registry_worker delete PATH          delete HKEY_CURRENT_USER\PATH
//   registry_worker hold FILE MODE MS    hold a BEGIN MODE transaction on FILE for MS ms,
//                                        printing "locked" first and "releasing" before COMMIT
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Sqlite.h"

namespace {

using platform::ERROR_SUCCESS;
using platform::RegistryKey;
using platform::RootKey;

bool failed = false;

void Expect(bool condition, const std::string& what) {
  if (!condition && !failed) {
    std::fprintf(stderr, "registry_worker %d: %s\n", static_cast<int>(::getpid()), what.c_str());
    failed = true;
  }
}

void ExpectSuccess(std::uint32_t result, const std::string& what) {
  Expect(result == ERROR_SUCCESS, what + " answered " + std::to_string(result));
}

std::u16string Wide(const std::string& text) { return platform::Utf8ToUtf16(text); }

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Leaves, for NAME and ROUNDS = R:
//   HKCU\Software\Stress\Shared      values NAME-0 .. NAME-(R-1), each the DWORD of its round
//   HKCU\Software\Stress\NAME        subkeys 1, 3, 5, ... (each even one is deleted in the next
//                                    round), each with "Owner" = NAME
//   HKLM\Drivers\Active\NAME         "Count" = R - 1
// and checks every write by reading it back, while other workers do the same beside it.
void RunStress(const std::string& name, int rounds) {
  platform::Registry& registry = platform::ThisRegistry();
  Expect(&registry == &platform::ThisRegistry(), "ThisRegistry is one instance");
  RegistryKey shared;
  RegistryKey active;
  ExpectSuccess(registry.CreateKey(RootKey::CurrentUser, u"Software\\Stress\\Shared", shared), "create Shared");
  ExpectSuccess(registry.CreateKey(RootKey::LocalMachine, Wide("Drivers\\Active\\" + name), active), "create Active");
  const std::u16string own = Wide("Software\\Stress\\" + name + "\\");
  for (int round = 0; round < rounds && !failed; ++round) {
    const auto number = static_cast<std::uint32_t>(round);
    const std::u16string valueName = Wide(name + "-" + std::to_string(round));
    ExpectSuccess(shared.SetDword(valueName, number), "set shared value");
    std::uint32_t read = 0xFFFFFFFF;
    ExpectSuccess(shared.QueryDword(valueName, read), "query shared value");
    Expect(read == number, "shared value reads back");

    RegistryKey roundKey;
    ExpectSuccess(registry.CreateKey(RootKey::CurrentUser, own + Wide(std::to_string(round)), roundKey),
                  "create round key");
    ExpectSuccess(roundKey.SetString(u"Owner", Wide(name)), "set Owner");
    std::u16string owner;
    ExpectSuccess(roundKey.QueryString(u"owner", owner), "query Owner");
    Expect(owner == Wide(name), "Owner reads back");
    if (round % 2 == 1) {
      ExpectSuccess(registry.DeleteKey(RootKey::CurrentUser, own + Wide(std::to_string(round - 1))),
                    "delete round key");
    }

    ExpectSuccess(active.SetDword(u"Count", number), "set Count");
    ExpectSuccess(active.QueryDword(u"Count", read), "query Count");
    Expect(read == number, "Count reads back");

    if (round % 5 == 0) {
      const std::u16string scratch = Wide(name + "-scratch");
      ExpectSuccess(shared.SetString(scratch, u"x"), "set scratch");
      ExpectSuccess(shared.DeleteValue(scratch), "delete scratch");
    }
  }
}

void RunOpen() {
  RegistryKey key;
  ExpectSuccess(platform::ThisRegistry().CreateKey(RootKey::CurrentUser, u"Software\\Openers", key), "create Openers");
  const std::u16string name = Wide(std::to_string(::getpid()));
  ExpectSuccess(key.SetDword(name, 1), "set");
  std::uint32_t read = 0;
  ExpectSuccess(key.QueryDword(name, read), "query");
  Expect(read == 1, "value reads back");
}

void RunHold(const std::string& file, const std::string& mode, int milliseconds) {
  platform::SqliteDatabase db(file, 10000);
  db.Execute("BEGIN " + mode);
  Say("locked");
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  Say("releasing");
  db.Execute("COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "stress" && argc == 4) {
      RunStress(argv[2], std::atoi(argv[3]));
    } else if (mode == "open" && argc == 2) {
      RunOpen();
    } else if (mode == "delete" && argc == 3) {
      ExpectSuccess(platform::ThisRegistry().DeleteKey(RootKey::CurrentUser, Wide(argv[2])), "delete");
    } else if (mode == "hold" && argc == 5) {
      RunHold(argv[2], argv[3], std::atoi(argv[4]));
    } else {
      std::fprintf(stderr, "usage: registry_worker stress NAME ROUNDS | open | delete PATH | hold FILE MODE MS\n");
      return 2;
    }
  } catch (const std::exception& error) {
    Expect(false, error.what());
  }
  return failed ? 1 : 0;
}
