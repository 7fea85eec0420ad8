/*
 * Chooses a message's sound by reading one key from the installation's sound table.
 */
#include "skin/SoundCues.h"

#include "skin/IniFile.h"

std::u16string_view SoundKeyFor(std::uint32_t messageBoxType) {
  switch (messageBoxType & 0xF0) {
    case 0x40:
    case 0x30:
      return u"warning";
    case 0x10:
      return u"error";
    default:
      return u"success";
  }
}

std::u16string SoundFileFor(std::uint32_t messageBoxType, std::u16string_view installationFolder,
                            const platform::Device& device) {
  const std::u16string folder = std::u16string(installationFolder) + u"Sound\\";
  CIniFile table(folder + u"Sound.inf", device);
  // The table is opened, read once and closed on each call, so a change to it applies to the next
  // message.
  table.Open();
  const std::u16string value = table.Lookup(SoundKeyFor(messageBoxType));
  table.Close();
  return folder + value;
}
