// CWaitCursor: while one exists the program shows that it is busy (the shell draws the wait
// symbol in the middle of the screen, over everything). Nests; RAII.
#pragma once

namespace platform {

class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

  // Whether a wait cursor is up in this program.
  static bool Showing();
};

}  // namespace platform
