// Random requests against a mounted card, built with AddressSanitizer: the bytes before and
// after the view are poisoned, so any access outside it, or outside a caller's buffers, stops
// the test.
#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>

#include "platform/core/Win32Errors.h"
#include "tests/driver/DriverTestSupport.h"

namespace {

using namespace driver_test;
using cryptdisk::DISK_INFO;

// A fixed number of requests from a fixed seed a card size, so that what is covered does not
// depend on the machine's speed.
constexpr std::size_t kRequests = 20000;

// Mixes small codes, larger ones and all bits set, for requests the driver may not know.
const std::uint32_t kCodes[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 0x71800, 0x71C00, 0x71C04, 0x75C08, 0x79C0C, 0x79C14, 0x71C20, 0x71C24, 0x71C50,
    0xFFFFFFFF};

// The guarded areas around a view: the card header before it and the rest of the last page.
class PoisonedSurroundings {
 public:
  // tail_ is the distance from the view's end up to the next page boundary. With 4096-byte pages
  // and an end 907 bytes past a boundary, tail_ = 4096 − 907 = 3189; an end on a boundary gives 0.
  PoisonedSurroundings(std::byte* view, std::size_t size) : view_(view), size_(size) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto end = reinterpret_cast<std::uintptr_t>(view + size);
    tail_ = (end + page - 1) / page * page - end;
    ASAN_POISON_MEMORY_REGION(view_ - kHeaderBytes, kHeaderBytes);
    ASAN_POISON_MEMORY_REGION(view_ + size_, tail_);
  }
  // Must run before the card is deinitialised, which the test's inner scope ensures, so later
  // access to those bytes is not reported.
  ~PoisonedSurroundings() {
    ASAN_UNPOISON_MEMORY_REGION(view_ - kHeaderBytes, kHeaderBytes);
    ASAN_UNPOISON_MEMORY_REGION(view_ + size_, tail_);
  }

 private:
  std::byte* view_;
  std::size_t size_;
  std::size_t tail_;
};

// Every choice and value comes from random_, with no branch on the driver's replies, so the same
// seed and card size give the same sequence of calls.
class Fuzzer {
 public:
  Fuzzer(std::uintptr_t handle, std::uint32_t size, std::uint64_t seed)
      : handle_(handle), size_(size), random_(seed) {}

  void RunOne() {
    // Out of ten draws, 0–1 store a geometry, 2–3 send another code and 4–9 send a scatter/gather
    // request.
    switch (Below(10)) {
      case 0:
      case 1:
        StoreGeometry();
        break;
      case 2:
      case 3:
        OtherRequest();
        break;
      default:
        ScatterGatherRequest();
        break;
    }
  }

 private:
  // limit must be nonzero; every caller passes a positive constant or, at exact + 8, a value of at
  // least 8.
  std::uint32_t Below(std::uint32_t limit) { return static_cast<std::uint32_t>(random_() % limit); }
  std::uint32_t Any() { return static_cast<std::uint32_t>(random_()); }

  // Mostly plausible numbers near the card's edges, sometimes anything at all.
  std::uint32_t SectorSize() {
    const std::uint32_t sizes[] = {1, 7, 8, 9, 500, 512, 513, 4096, 65536, 0x80000000, 0};
    // One draw in eight gives any value; otherwise one of the 11 listed, 0 included.
    return Below(8) == 0 ? Any() : sizes[Below(std::size(sizes))];
  }

  // A quarter any value, a quarter 0–7, half within 4 of value with unsigned wraparound: value 2
  // with a draw of 0 gives 0xFFFFFFFE.
  std::uint32_t Near(std::uint32_t value) {
    switch (Below(4)) {
      case 0:
        return Any();
      case 1:
        return Below(8);
      default:
        return value + Below(9) - 4;
    }
  }

  void StoreGeometry() {
    DISK_INFO geometry{};
    geometry.di_bytes_per_sect = SectorSize();
    // Guards the division for a zero size. For a card of 65536 bytes and sector size 512, sectors
    // is 128, and Near then gives 124–132 half the time.
    const std::uint32_t sectors = geometry.di_bytes_per_sect == 0 ? 0 : size_ / geometry.di_bytes_per_sect;
    geometry.di_total_sectors = Near(sectors);
    geometry.di_flags = Any();
    // The result is ignored; only the driver's memory accesses matter.
    DSK_IOControl(handle_, 5, &geometry, sizeof geometry, nullptr, 0, nullptr);
  }

  void ScatterGatherRequest() {
    DISK_INFO geometry{};
    // Reads the geometry that the last StoreGeometry left. If the call fails, geometry stays
    // zeroed and start sectors fall near 0.
    DSK_IOControl(handle_, 0x71C00, nullptr, 0, &geometry, sizeof geometry, nullptr);
    const std::uint32_t buffers = Below(11);
    std::vector<std::vector<std::uint8_t>> storage(buffers);
    std::vector<std::uintptr_t> record(64);
    auto* request = reinterpret_cast<SG_REQ*>(record.data());
    request->sr_start = Near(geometry.di_total_sectors);
    request->sr_num_sec = Below(4) == 0 ? Any() : Below(20);
    request->sr_num_sg = buffers;
    auto* entries = reinterpret_cast<cryptdisk::SG_BUF*>(reinterpret_cast<std::byte*>(record.data()) +
                                                         offsetof(SG_REQ, sr_sglist));
    for (std::uint32_t i = 0; i < buffers; ++i) {
      // One entry in six may be up to 69999 bytes, more than any card here; the rest are under
      // 1100.
      const std::uint32_t length = Below(6) == 0 ? Below(70000) : Below(1100);
      storage[i].resize(length);
      entries[i] = {length == 0 && Below(2) == 0 ? nullptr : storage[i].data(), length};
      // One entry in 40 gets a null buffer with a nonzero length.
      if (Below(40) == 0) entries[i] = {nullptr, length + 1};
    }
    const std::size_t exact = cryptdisk::ScatterGatherRequestSize(buffers);
    std::size_t inSize = exact;
    // One request in eight gets a size from 0 to exact + 7, so the record is cut short or padded
    // with zero bytes.
    if (Below(8) == 0) inSize = Below(static_cast<std::uint32_t>(exact) + 8);
    // The driver sees exactly inSize bytes of record.
    std::vector<std::byte> in(inSize);
    if (!in.empty()) std::memcpy(in.data(), record.data(), std::min(inSize, exact));  // data() of none may be null
    const std::uint32_t code = Below(2) == 0 ? 2 : 3;
    DSK_IOControl(handle_, code, in.empty() ? nullptr : in.data(), static_cast<std::uint32_t>(inSize), nullptr, 0,
                  nullptr);
  }

  void OtherRequest() {
    const std::uint32_t code = kCodes[Below(std::size(kCodes))];
    // 24 one time in three, 80 two times in nine, otherwise 0–199.
    const std::uint32_t inSize = Below(3) == 0 ? 24 : Below(3) == 0 ? 80 : Below(200);
    const std::uint32_t outSize = Below(3) == 0 ? inSize * 2 : Below(3) == 0 ? 24 : Below(200);
    std::vector<std::uint8_t> in(inSize);
    // Mostly bytes 0–2, so that small flags and counts turn up often.
    for (auto& byte : in) byte = static_cast<std::uint8_t>(Below(4) == 0 ? Any() : Below(3));
    std::vector<std::uint8_t> out(outSize);
    std::uint32_t returned = 0;
    // One call in ten passes a null buffer while its size stays nonzero; the returned-length
    // pointer is null half the time.
    DSK_IOControl(handle_, code, Below(10) == 0 ? nullptr : in.data(), inSize,
                  Below(10) == 0 ? nullptr : out.data(), outSize, Below(2) == 0 ? &returned : nullptr);
  }

  std::uintptr_t handle_;
  std::uint32_t size_;
  std::mt19937_64 random_;
};

// The mapped view, found through the sector-address request before any geometry changes.
std::byte* ViewOf(std::uintptr_t handle) {
  // Sector 0's address is the start of the view.
  std::uint32_t sector = 0;
  std::uintptr_t address = 0;
  EXPECT_TRUE(DSK_IOControl(handle, cryptdisk::IOCTL_DISK_GET_SECTOR_ADDR, &sector, sizeof sector, &address,
                            sizeof address, nullptr));
  return reinterpret_cast<std::byte*>(address);
}

class DiskRequestFuzz : public ::testing::TestWithParam<std::uint32_t> {};

// 65536, 41064 and 5003 bytes; the last two are not multiples of 512.
INSTANTIATE_TEST_SUITE_P(CardSizes, DiskRequestFuzz, ::testing::Values(64 * 1024, 40 * 1024 + 8 * 13, 5000 + 3));

TEST_P(DiskRequestFuzz, NoRequestTouchesABytePastTheView) {
  CardSettings settings;
  settings.filePath = u"\\Velnor\\Data\\Fuzz.nbl";
  settings.size = GetParam();
  std::filesystem::create_directories(HostPath(u"\\Velnor\\Data"));
  // Before the mount, the file holds only this header; the size check at the end requires that it
  // then holds header plus card size.
  std::vector<std::uint8_t> header = Pattern(kHeaderBytes, 1);
  {
    std::ofstream file(HostPath(settings.filePath), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  }
  MountedCard card(settings);
  ASSERT_TRUE(card);
  std::byte* view = ViewOf(card.handle());
  ASSERT_NE(view, nullptr);

  // Differs per card size and is printed with any failure, so a run can be repeated.
  const std::uint64_t seed = 0x5EED0000u + GetParam();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  {
    // This scope ends, unpoisoning the surroundings, before Deinit.
    PoisonedSurroundings guard(view, GetParam());
    Fuzzer fuzzer(card.handle(), GetParam(), seed);
    for (std::size_t request = 0; request < kRequests; ++request) fuzzer.RunOne();
  }
  // Ended here so the file can be read back; the destructor then skips DSK_Deinit.
  card.Deinit();
  const std::vector<std::uint8_t> file = ReadHostFile(HostPath(settings.filePath));
  ASSERT_EQ(file.size(), kHeaderBytes + GetParam());
  // No request may reach the header bytes before the view.
  EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
}

}  // namespace
