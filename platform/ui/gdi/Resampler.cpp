/*
 * Scale makes a top-down bitmap the size of the requested part and fills it either by nearest
 * neighbour or, for HALFTONE, by a separable two-pass filter. For that filter, BuildTaps turns
 * each axis into a run of source indices, clamped to the surface, and fixed-point weights summing
 * to one for each destination pixel. It uses a box average when shrinking and two-tap linear
 * interpolation otherwise. ScaleSmooth first applies the horizontal taps to every source row that
 * a vertical tap touches, keeping extra fraction bits in an int buffer, then combines those rows
 * vertically, rounds and clamps to bytes. Mirroring maps destination pixel i to to - 1 - i before
 * any tap is chosen.
 */
#include "platform/ui/gdi/Resampler.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::raster {
namespace {

// Weights are fixed point with 14 fraction bits, so kWeightOne, 16384, stands for 1.0.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
// Horizontal results keep 6 bits of fraction until the vertical pass.
constexpr int kCarryBits = 6;

// The source pixels and weights that make each destination pixel along one axis.
struct Taps {
  // The taps of destination pixel i, counted from the part's start, are source[first[i]] up to
  // source[first[i] + count[i] - 1], with matching weight entries.
  std::vector<int> first;   // per destination pixel, index into `source`/`weight`
  std::vector<int> count;
  std::vector<int> source;  // source pixel numbers, already clamped to the surface
  std::vector<int> weight;  // sum to kWeightOne per destination pixel
};

// Rounds toward negative infinity. Enlarging needs this at the left edge, where the first pixel
// centre lies left of source pixel 0 and the numerator is negative.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

Taps BuildTaps(int fromStart, int fromLength, int toLength, int partStart, int partEnd, bool mirror, int surfaceLength) {
  Taps taps;
  const auto clampIndex = [&](long long k) { return static_cast<int>(std::clamp<long long>(fromStart + k, 0, surfaceLength - 1)); };
  for (int i = partStart; i < partEnd; ++i) {
    const long long j = mirror ? toLength - 1 - i : i;
    taps.first.push_back(static_cast<int>(taps.source.size()));
    if (fromLength > toLength) {
      // Box filter: destination pixel j covers [j * from, (j + 1) * from) in units of 1 / to.
      const long long start = j * fromLength;
      const long long end = start + fromLength;
      // Rounding leftovers go to the heaviest tap, so every pixel's weights sum to one.
      int total = 0;
      int heaviestWeight = -1;
      std::size_t heaviest = taps.weight.size();
      for (long long k = start / toLength; k * toLength < end; ++k) {
        const long long overlap = std::min(end, (k + 1) * toLength) - std::max(start, k * toLength);
        const int weight = static_cast<int>(overlap * kWeightOne / fromLength);
        if (weight > heaviestWeight) {
          heaviestWeight = weight;
          heaviest = taps.weight.size();
        }
        taps.source.push_back(clampIndex(k));
        taps.weight.push_back(weight);
        total += weight;
      }
      // fromLength is positive, so at least one tap exists, and the first tap's weight beats -1;
      // heaviest is therefore always a real index here.
      taps.weight[heaviest] += kWeightOne - total;
    } else {
      // Linear interpolation around the pixel centre (j + 0.5) * from / to - 0.5.
      const long long numerator = (2 * j + 1) * fromLength - toLength;
      const long long denominator = 2LL * toLength;
      // Example with from 2, to 4 and j = 0: numerator -2, denominator 8, k = -1, right = 6 *
      // 16384 / 8 = 12288. Source -1 (clamped to 0) gets 4096 and source 0 gets 12288, which
      // interpolates at position -0.25.
      const long long k = FloorDiv(numerator, denominator);
      const int right = static_cast<int>((numerator - k * denominator) * kWeightOne / denominator);
      taps.source.push_back(clampIndex(k));
      taps.weight.push_back(kWeightOne - right);
      taps.source.push_back(clampIndex(k + 1));
      taps.weight.push_back(right);
    }
    taps.count.push_back(static_cast<int>(taps.source.size()) - taps.first.back());
  }
  return taps;
}

void ScaleNearest(const Surface& source, const ScaleRequest& request, const Surface& target) {
  const int fromWidth = RectWidth(request.from);
  const int fromHeight = RectHeight(request.from);
  std::vector<int> columns;
  for (int i = request.part.left; i < request.part.right; ++i) {
    const long long j = request.mirrorX ? request.to.cx - 1 - i : i;
    // Picks the source pixel under the destination pixel's centre, floor((j + 0.5) * from / to);
    // for j >= 0 the numerator is not negative, so truncation is floor. From 4 to 2 gives columns
    // 1 and 3. Columns are stored as byte offsets, hence the * 3.
    const long long k = (2 * j + 1) * fromWidth / (2LL * request.to.cx);
    columns.push_back(std::clamp(request.from.left + static_cast<int>(k), 0, source.width() - 1) * 3);
  }
  for (int y = request.part.top; y < request.part.bottom; ++y) {
    const long long j = request.mirrorY ? request.to.cy - 1 - y : y;
    const long long k = (2 * j + 1) * fromHeight / (2LL * request.to.cy);
    const std::uint8_t* row = source.Row(std::clamp(request.from.top + static_cast<int>(k), 0, source.height() - 1));
    // Target rows count from the part's top, since the bitmap holds only the part.
    std::uint8_t* out = target.Row(y - request.part.top);
    for (int column : columns) {
      *out++ = row[column];
      *out++ = row[column + 1];
      *out++ = row[column + 2];
    }
  }
}

void ScaleSmooth(const Surface& source, const ScaleRequest& request, const Surface& target) {
  const Taps across = BuildTaps(request.from.left, RectWidth(request.from), request.to.cx, request.part.left,
                                request.part.right, request.mirrorX, source.width());
  const Taps down = BuildTaps(request.from.top, RectHeight(request.from), request.to.cy, request.part.top,
                              request.part.bottom, request.mirrorY, source.height());
  // Only the source rows that some vertical tap reads are filtered horizontally; each buffer row
  // holds width * 3 ints.
  const int firstRow = *std::min_element(down.source.begin(), down.source.end());
  const int lastRow = *std::max_element(down.source.begin(), down.source.end());
  const int width = RectWidth(request.part);

  // Horizontal pass over every source row the vertical pass needs.
  std::vector<int> rows(static_cast<std::size_t>(lastRow - firstRow + 1) * static_cast<std::size_t>(width) * 3);
  for (int row = firstRow; row <= lastRow; ++row) {
    const std::uint8_t* line = source.Row(row);
    int* out = rows.data() + static_cast<std::size_t>(row - firstRow) * static_cast<std::size_t>(width) * 3;
    for (int i = 0; i < width; ++i) {
      int sum[3] = {0, 0, 0};
      const auto first = static_cast<std::size_t>(across.first[static_cast<std::size_t>(i)]);
      for (std::size_t t = first; t < first + static_cast<std::size_t>(across.count[static_cast<std::size_t>(i)]); ++t) {
        const std::uint8_t* pixel = line + across.source[t] * 3;
        for (int c = 0; c < 3; ++c) sum[c] += pixel[c] * across.weight[t];
      }
      // Drops 8 of the 14 fraction bits with rounding, keeping 6 for the vertical pass; 255 *
      // 16384 still fits in an int.
      for (int c = 0; c < 3; ++c) *out++ = (sum[c] + (1 << (kWeightBits - kCarryBits - 1))) >> (kWeightBits - kCarryBits);
    }
  }
  // Vertical pass.
  constexpr int shift = kWeightBits + kCarryBits;
  for (int y = 0; y < RectHeight(request.part); ++y) {
    std::uint8_t* out = target.Row(y);
    const auto first = static_cast<std::size_t>(down.first[static_cast<std::size_t>(y)]);
    const auto count = static_cast<std::size_t>(down.count[static_cast<std::size_t>(y)]);
    for (int i = 0; i < width * 3; ++i) {
      long long sum = 0;
      for (std::size_t t = first; t < first + count; ++t) {
        const int* row = rows.data() + static_cast<std::size_t>(down.source[t] - firstRow) * static_cast<std::size_t>(width) * 3;
        sum += static_cast<long long>(row[i]) * down.weight[t];
      }
      // Rounds to nearest and keeps the result within a byte.
      out[i] = static_cast<std::uint8_t>(std::clamp<long long>((sum + (1LL << (shift - 1))) >> shift, 0, 255));
    }
  }
}

}  // namespace

HBITMAP Scale(const Surface& source, const ScaleRequest& request) {
  // With nothing to scale the answer is null, the same as a failed allocation.
  if (source.empty() || IsRectEmpty(request.from) || IsRectEmpty(request.part)) return nullptr;
  HBITMAP scaled = Bitmap::Create(RectWidth(request.part), RectHeight(request.part), Surface::Rows::TopDown);
  if (!scaled) return nullptr;
  // Every mode other than HALFTONE uses nearest neighbour.
  if (request.mode == HALFTONE) {
    ScaleSmooth(source, request, scaled->surface());
  } else {
    ScaleNearest(source, request, scaled->surface());
  }
  return scaled;
}

}  // namespace platform::raster
