// CCardManagerApp: the card manager's application object. Its one task is to run the main
// window modally; when that closes, the program ends.
#pragma once
#include <string>

#include "platform/ui/framework/AppBase.h"
#include "engine/CardEngine.h"

class CCardManagerApp : public platform::CAppBase {
 public:
  explicit CCardManagerApp(engine::CardEngine& engine);
  bool InitInstance() override;

 private:
  engine::CardEngine& engine_;
  // Kept as the device's program keeps it; no option changes what the card manager does.
  std::u16string commandLine_;
};
