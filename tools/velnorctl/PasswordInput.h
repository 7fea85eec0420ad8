#pragma once

#include <optional>
#include <string>

namespace velnorctl {

// One line of standard input, or, from a terminal, a prompt with echo switched off. Nothing
// at end of input. Passwords never come from the command line, where other users could see them.
// No copy of the line stays behind in freed memory; the caller wipes the answer when done.
std::optional<std::u16string> ReadPassword(bool fromStandardInput, const char* prompt);

}  // namespace velnorctl
