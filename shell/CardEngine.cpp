#include "shell/CardEngine.h"

#include "skin/RegSettings.h"

CardEngine::CardEngine()
    : device(platform::ThisDevice()),
      registry(platform::ThisRegistry()),
      cardList(registry, ThisRegSettings(), device),
      deviceManager(device),
      protocol(registry, deviceManager, engine::InstallationFolder()),
      broadcast(platform::ThisBroadcast()) {}
