// CAppBase: the program's one application object, and the entry point that runs it. The
// program defines its application as a process-wide object (constructed, with the other
// process-wide objects, before main runs) and its main calls RunApplication, which starts the
// display and the shell, registers the program's resources, keeps the command line and calls
// InitInstance. When InitInstance answers true a message loop runs until WM_QUIT.
#pragma once

#include <string>

#include "platform/ui/framework/WindowBase.h"
#include "platform/ui/menus/Resources.h"

namespace platform {

class CAppBase {
 public:
  explicit CAppBase(const ResourceModule& resources);
  virtual ~CAppBase();
  CAppBase(const CAppBase&) = delete;
  CAppBase& operator=(const CAppBase&) = delete;

  virtual bool InitInstance() { return false; }
  // The message loop after a true InitInstance; answers the exit code.
  virtual int Run();

  void SetMainWindow(CWindowBase* window) { mainWindow_ = window; }
  CWindowBase* mainWindow() const { return mainWindow_; }
  const ResourceModule& resources() const { return resources_; }

  // The application of this program, or null.
  static CAppBase* Current();

 private:
  const ResourceModule& resources_;
  CWindowBase* mainWindow_ = nullptr;
};

// The program's entry point: answers the exit code for main (0 when InitInstance answers false).
int RunApplication(int argc, char** argv);

// The whole command line the program was started with (its arguments joined by blanks).
const char16_t* GetCommandLineW();

}  // namespace platform
