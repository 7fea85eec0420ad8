// The text of a single-line edit and what typing does to it, apart from any window: the caret,
// the selection, the limit, and the digits-only and letter-case rules.
//
// The text may be a password: every change builds the new text in a buffer of its own and wipes
// the old one, and the model wipes its text when it goes, so none of it stays in freed memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::controls {

class EditModel {
 public:
  struct Rules {
    bool digitsOnly = false;
    bool upperCase = false;
    bool lowerCase = false;
  };

  EditModel() = default;
  EditModel(const EditModel&) = default;
  EditModel& operator=(const EditModel&) = default;
  ~EditModel();

  const std::u16string& text() const { return text_; }
  std::size_t caret() const { return caret_; }
  std::size_t selectionStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
  std::size_t selectionEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
  bool hasSelection() const { return anchor_ != caret_; }
  std::size_t limit() const { return limit_; }

  void SetRules(const Rules& rules) { rules_ = rules; }
  // 0 restores the default limit. A text already longer is kept.
  void SetLimit(std::size_t limit);
  // Replaces the whole text (cut to the limit); the caret goes to the start.
  void SetText(std::u16string_view text);

  // What typing `typed` does: it replaces the selection. Characters the rules refuse are
  // dropped; what passes the limit is cut. Answers whether the text changed; `cut` is set
  // when the limit cut something.
  bool Insert(std::u16string_view typed, bool* cut = nullptr);
  // Backspace: the selection, else the character before the caret.
  bool DeleteBackward();
  // Delete: the selection, else the character after the caret.
  bool DeleteForward();

  // Moves the caret; with `extend` the selection's anchor stays.
  void MoveCaret(std::size_t position, bool extend);
  // Selects from start to end (in either order; past the text means its end). start -1
  // removes the selection and leaves the caret where it was.
  void Select(long start, long end);

  // What the user sees: the text, or one `mask` per character.
  std::u16string Shown(char16_t mask) const;

 private:
  bool ReplaceSelection(std::u16string_view replacement);
  // Makes the text its characters before `start`, the replacement, and those from `end` on.
  void ReplaceText(std::size_t start, std::size_t end, std::u16string_view replacement);
  char16_t Converted(char16_t character) const;

  std::u16string text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::size_t limit_ = kDefaultLimit;
  Rules rules_;

  static constexpr std::size_t kDefaultLimit = 30000;
};

}  // namespace platform::controls
