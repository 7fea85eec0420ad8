// The card manager, `velnor`.
#include <exception>
#include <iostream>

#include "engine/CardEngine.h"
#include "platform/core/ProcessProtection.h"
#include "platform/core/Text.h"
#include "shell/CardManagerApp.h"
#include "skin/RegSettings.h"
#include "skin/SkinConfig.h"

int main(int argc, char** argv) {
  // It holds passwords as they are typed and card keys while it mounts.
  platform::ProtectThisProcess();
  try {
    // The process-wide objects, in the order the windows rely on: the skin (which settles the
    // screen scale and the platform kind), the settings store, the card engine, the application.
    ThisSkinConfig();
    ThisRegSettings();
    engine::CardEngine engine;
    CCardManagerApp application(engine);
    return platform::RunApplication(argc, argv);
  } catch (const std::exception& failure) {
    // A registry that cannot be opened (unreadable or damaged database) names its file.
    std::cerr << "velnor: " << failure.what() << '\n';
    return 1;
  }
}
