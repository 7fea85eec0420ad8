/*
 * Keeps the single application object and the command line, and drives start-up. RunApplication
 * stores the joined arguments, registers the application's resources, starts the display and the
 * shell, then calls InitInstance and, on true, the message loop. The application's constructor
 * must have run first, or RunApplication answers 1.
 */
#include "platform/ui/framework/AppBase.h"

#include "platform/core/Text.h"
#include "platform/ui/display/Display.h"
#include "platform/ui/shell/Shell.h"

namespace platform {

namespace {

// The process-wide application and command line; set once during start-up.
CAppBase* gApplication = nullptr;

std::u16string& CommandLine() {
  static std::u16string line;
  return line;
}

}  // namespace

CAppBase::CAppBase(const ResourceModule& resources) : resources_(resources) { gApplication = this; }

CAppBase::~CAppBase() {
  // Clears the pointer only when no later application has replaced it.
  if (gApplication == this) gApplication = nullptr;
}

CAppBase* CAppBase::Current() { return gApplication; }

int CAppBase::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The loop ends at WM_QUIT, whose wParam carries the code given to PostQuitMessage.
  return static_cast<int>(message.wParam);
}

const char16_t* GetCommandLineW() { return CommandLine().c_str(); }

int RunApplication(int argc, char** argv) {
  std::string line;
  for (int index = 1; index < argc; ++index) line += (index > 1 ? " " : "") + std::string(argv[index]);
  CommandLine() = Utf8ToUtf16(line);
  CAppBase* application = CAppBase::Current();
  if (application == nullptr) return 1;
  SetProgramModule(application->resources());
  StartDisplay();
  StartShell();
  return application->InitInstance() ? application->Run() : 0;
}

}  // namespace platform
