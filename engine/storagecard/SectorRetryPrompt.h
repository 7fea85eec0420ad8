// How a sector transfer that keeps failing asks the user whether to try again: the card
// manager shows its skinned message box (Retry and Cancel), velnorctl answers Cancel.
#pragma once

#include <string_view>

namespace engine {

class SectorRetryPrompt {
 public:
  virtual ~SectorRetryPrompt() = default;
  // True for Retry, false for Cancel. `caption` is "Read Sector" or "Write Sector".
  virtual bool AskRetry(std::u16string_view text, std::u16string_view caption) = 0;
};

}  // namespace engine
