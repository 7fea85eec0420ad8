// What the commands of velnorctl share: their exit codes, the usage text and how a number is
// read from the command line.
//
// Exit codes: 0 when the command did its work; 1 when it was refused or failed, with the reason
// on standard error; 2 for a command line it does not understand, with the usage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velnorctl {

// Prints the message on standard error; answers 1.
int Fail(const std::string& message);
// Prints the usage on standard error; answers 2.
int Usage();
// A whole number of up to nine digits; nothing for anything else (a sign, a blank, a fraction).
std::optional<std::uint32_t> ParseNumber(const std::string& text);
// A yes from the terminal, or --yes given; a script without --yes is not asked and says no.
bool Confirmed(std::u16string_view question, bool yesGiven);

}  // namespace velnorctl
