/*
 * Holds the helpers that every velnorctl command shares. Fail and Usage print to standard error
 * and return exit codes 1 and 2. ParseNumber reads plain digits only, and Confirmed asks a yes/no
 * question on the terminal.
 */
#include "tools/velnorctl/CommandLine.h"

#include <unistd.h>

#include <cstdio>

#include "platform/core/Text.h"

namespace velnorctl {
namespace {

constexpr const char* kUsage =
    "usage: velnorctl [--device DIR] COMMAND\n"
    "  create NAME --size MB [--on \"Storage Card\"] [--timeout MIN] [--password-stdin]   (time-out 5 minutes unless given; 0 for none)\n"
    "  list\n"
    "  mount NAME [--password-stdin]\n"
    "  dismount NAME|all\n"
    "  path NAME\n"
    "  passwd NAME            (old and new password from standard input, one a line, or prompts)\n"
    "  rename OLD NEW\n"
    "  timeout NAME MIN\n"
    "  resize NAME MB [--yes]\n"
    "  delete NAME [--yes]\n"
    "  add CARDFILE           (a device path such as \\Storage Card\\Photos.nbl, or a host path on the device)\n"
    "  storage-card add NAME --size MB [--fat 12|16|32]\n"
    "  storage-card list      (name, size, free space, FAT type, device name)\n"
    "  storage-card remove NAME [--yes]   (deletes the image and every file on it)\n"
    "  devhost start|stop|status\n";

}  // namespace

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

std::optional<std::uint32_t> ParseNumber(const std::string& text) {
  // Limiting the input to nine digits keeps it at or below 999,999,999, so stoul cannot overflow a
  // uint32. Leading zeros are accepted: "007" gives 7.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(text));
}

bool Confirmed(std::u16string_view question, bool yesGiven) {
  if (yesGiven) return true;
  // When standard input is not a terminal, nothing is printed and the answer is no.
  if (!::isatty(STDIN_FILENO)) return false;
  std::fprintf(stderr, "%s [y/N] ", platform::Utf16ToUtf8(question).c_str());
  char answer[8] = {};
  // Only the first character counts, so "yes" is a yes, while an empty line or end of input is a
  // no. Anything past seven characters stays unread in stdin.
  return std::fgets(answer, sizeof answer, stdin) != nullptr && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace velnorctl
