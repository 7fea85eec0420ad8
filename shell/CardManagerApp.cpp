/*
 * Runs the main dialog modally on the engine; the main-window pointer is cleared before that
 * dialog leaves its block, and InitInstance then returns false.
 */
#include "shell/CardManagerApp.h"

#include "shell/CardManagerResources.h"
#include "shell/MainDialog.h"

CCardManagerApp::CCardManagerApp(engine::CardEngine& engine) : CAppBase(CardManagerResources()), engine_(engine) {}

bool CCardManagerApp::InitInstance() {
  commandLine_ = platform::GetCommandLineW();
  {
    CMainDialog mainWindow(engine_);
    SetMainWindow(&mainWindow);
    mainWindow.DoModal();
    SetMainWindow(nullptr);
  }
  return false;
}
