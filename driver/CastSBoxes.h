// The eight constant substitution boxes of CAST-128.
#pragma once

#include <array>
#include <cstdint>

namespace cryptdisk {

using CastSBox = std::array<std::uint32_t, 256>;

// S1 to S4 are used by the round functions, S5 to S8 by the key schedule.
extern const CastSBox kCastS1;
extern const CastSBox kCastS2;
extern const CastSBox kCastS3;
extern const CastSBox kCastS4;
extern const CastSBox kCastS5;
extern const CastSBox kCastS6;
extern const CastSBox kCastS7;
extern const CastSBox kCastS8;

}  // namespace cryptdisk
