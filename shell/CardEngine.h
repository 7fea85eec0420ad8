// The card engine's objects that live as long as the card manager: the device, its registry,
// the list of the user's cards and the mount protocol over the device host.
#pragma once
#include "engine/CardListStore.h"
#include "engine/HostDeviceManager.h"
#include "engine/MountProtocol.h"
#include "platform/files/Device.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Broadcast.h"

struct CardEngine {
  // On the process-wide device, registry and settings store.
  CardEngine();
  CardEngine(const CardEngine&) = delete;
  CardEngine& operator=(const CardEngine&) = delete;

  platform::Device& device;
  platform::Registry& registry;
  engine::CardListStore cardList;
  engine::MountProtocol protocol;
  platform::Broadcast& broadcast;
};
