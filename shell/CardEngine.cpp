/*
 * Binds the process-wide device, registry and broadcast; members start in declaration order, so
 * device and registry are bound before the list store and protocol use them.
 */
#include "shell/CardEngine.h"

#include "skin/RegSettings.h"

CardEngine::CardEngine()
    : device(platform::ThisDevice()),
      registry(platform::ThisRegistry()),
      cardList(registry, ThisRegSettings(), device),
      protocol(device, registry, std::make_shared<engine::HostDeviceManager>(device), engine::InstallationFolder()),
      broadcast(platform::ThisBroadcast()) {}
