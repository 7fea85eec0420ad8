/*
 * Each editing call here reaches ReplaceText, which builds the new text apart and wipes the old.
 * SetText replaces it all, while Insert and the deletes shape a selection for ReplaceSelection,
 * which leaves caret and anchor just after the new characters. The selection lies between anchor_
 * and caret_ in either order, counted in UTF-16 code units.
 */
#include "platform/ui/controls/EditModel.h"

#include <algorithm>

#include "platform/core/Wipe.h"

namespace platform::controls {

EditModel::~EditModel() { WipeContents(text_); }

void EditModel::ReplaceText(std::size_t start, std::size_t end, std::u16string_view replacement) {
  // Changing the text in place could leave its old characters past the new end, or in a buffer
  // given up as it grows.
  std::u16string next;
  // Reserving the final size first keeps the appends from reallocating: a text of 10 with 2..5
  // replaced by 4 characters reserves 2 + 4 + 5 = 11.
  next.reserve(start + replacement.size() + (text_.size() - end));
  next.append(text_, 0, start).append(replacement).append(text_, end);
  WipeContents(text_);
  text_.swap(next);
  WipeContents(next);
}

void EditModel::SetLimit(std::size_t limit) { limit_ = limit == 0 ? kDefaultLimit : limit; }

void EditModel::SetText(std::u16string_view text) {
  ReplaceText(0, text_.size(), text.substr(0, std::min(text.size(), limit_)));
  caret_ = 0;
  anchor_ = 0;
}

char16_t EditModel::Converted(char16_t character) const {
  // Only ASCII letters change, by the 32 between the cases ('q' to 'Q'); with both rules set,
  // upper case wins because it is tested first.
  if (rules_.upperCase && character >= u'a' && character <= u'z') return static_cast<char16_t>(character - 32);
  if (rules_.lowerCase && character >= u'A' && character <= u'Z') return static_cast<char16_t>(character + 32);
  return character;
}

bool EditModel::Insert(std::u16string_view typed, bool* cut) {
  std::u16string accepted;
  accepted.reserve(typed.size());
  const WipeOnExit wipeAccepted(accepted);
  for (char16_t character : typed) {
    if (character < u' ') continue;
    if (rules_.digitsOnly && (character < u'0' || character > u'9')) continue;
    accepted.push_back(Converted(character));
  }
  // Example: limit 10 and a text of 8 with 3 selected give kept 5 and room 5, so 7 typed
  // characters keep 5 and set *cut. A text already past the limit gives room 0.
  const std::size_t kept = text_.size() - (selectionEnd() - selectionStart());
  const std::size_t room = limit_ > kept ? limit_ - kept : 0;
  if (cut != nullptr) *cut = accepted.size() > room;
  if (accepted.size() > room) {
    WipeMemory(accepted.data() + room, (accepted.size() - room) * sizeof(char16_t));
    accepted.resize(room);
  }
  if (accepted.empty() && !hasSelection()) return false;
  // A refused or cut-off character leaves the selection in place, as typing it did nothing.
  if (accepted.empty() && typed.size() > 0) return false;
  return ReplaceSelection(accepted);
}

bool EditModel::DeleteBackward() {
  if (!hasSelection()) {
    if (caret_ == 0) return false;
    // A one-character selection before the caret lets ReplaceSelection delete it and leave the
    // caret one back.
    anchor_ = caret_ - 1;
  }
  return ReplaceSelection(u"");
}

bool EditModel::DeleteForward() {
  if (!hasSelection()) {
    if (caret_ >= text_.size()) return false;
    anchor_ = caret_ + 1;
  }
  return ReplaceSelection(u"");
}

bool EditModel::ReplaceSelection(std::u16string_view replacement) {
  const std::size_t start = selectionStart();
  const std::size_t end = selectionEnd();
  const bool changed = end > start || !replacement.empty();
  ReplaceText(start, end, replacement);
  caret_ = start + replacement.size();
  anchor_ = caret_;
  return changed;
}

void EditModel::MoveCaret(std::size_t position, bool extend) {
  caret_ = std::min(position, text_.size());
  if (!extend) anchor_ = caret_;
}

void EditModel::Select(long start, long end) {
  if (start < 0) {
    anchor_ = caret_;
    return;
  }
  const auto clamp = [&](long position) {
    // A negative end means the text's end: with 5 characters, Select(2, -1) selects 2..5.
    return position < 0 ? text_.size() : std::min(static_cast<std::size_t>(position), text_.size());
  };
  anchor_ = clamp(start);
  caret_ = clamp(end);
}

std::u16string EditModel::Shown(char16_t mask) const {
  return mask == 0 ? text_ : std::u16string(text_.size(), mask);
}

}  // namespace platform::controls
