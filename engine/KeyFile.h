// The key file: 1024 bytes beside the card file (same name, extension ".sys") that hold the
// card key wrapped under the password and the password's MD5 digest, each scattered over 16
// fixed offsets, amid filler bytes. There is no header, magic number or version, and no copy
// of the password or of the plain card key.
//
// A wrapped code unit is stored as its low byte and read back sign-extended (a byte b of 0x80
// or more becomes 0xFF00 + b), so a password with characters from U+0080 to U+00FF can make the
// key read back differ from the one written; every mount reads it back, so a card always uses
// the read-back key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/CardKey.h"
#include "platform/files/Device.h"

namespace engine {

inline constexpr std::size_t kKeyFileSize = 1024;

// Where digest byte i and wrapped key byte i lie. Fixed for the product: every key file ever
// written depends on them.
inline constexpr std::array<std::uint16_t, 16> kDigestPositions = {
    573, 46, 810, 114, 773, 539, 342, 732, 654, 478, 498, 422, 973, 782, 866, 484};
inline constexpr std::array<std::uint16_t, 16> kKeyPositions = {
    813, 153, 115, 934, 556, 663, 904, 987, 235, 336, 954, 898, 688, 974, 428, 519};

// The card file path with every ".nbl" replaced by ".sys", letter case as written.
std::u16string KeyFilePathOf(std::u16string_view cardFilePath);

// Creates or replaces the key file whole, with new filler; a failed write leaves the old one. With generate set,
// the key first receives a new card key, which it keeps even when the file cannot be written.
// False, with nothing written and the key untouched, for a password that is not usable.
bool WriteKeyFile(const platform::Device& device, std::u16string_view keyFilePath, std::u16string_view password,
                  CardKey& key, bool generate);

// True when the file holds a whole key file whose digest matches the password's; the key then
// receives the card key. Otherwise the key is left as it was.
bool ReadKeyFile(const platform::Device& device, std::u16string_view keyFilePath, std::u16string_view password,
                 CardKey& key);

// Rewraps the same card key under the new password, so the card's sectors stay readable. False,
// with the file left as it was, when the old password is not confirmed or the new one could not
// give back this card key when read.
bool ChangeKeyFilePassword(const platform::Device& device, std::u16string_view keyFilePath,
                           std::u16string_view oldPassword, std::u16string_view newPassword);

}  // namespace engine
