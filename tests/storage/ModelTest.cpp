// Thousands of random operations on our file system and on a model of what it should hold,
// compared as they go (ModelSupport.h), on images made by mkfs.fat of each FAT type; fsck.fat
// checks every image afterwards. One run owns a whole volume and fills it up now and then; two
// more runs share a volume from two threads at once, each in its own folder.
#include <gtest/gtest.h>

#include <thread>

#include "platform/storage/fat/FatVolume.h"
#include "tests/storage/ModelSupport.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;
using model::ModelRun;
using model::RunOptions;
using model::VolumeTarget;

struct ModelCase {
  int fatBits;
  std::uint32_t kib;
  std::vector<std::string> options;
};

void PrintTo(const ModelCase& c, std::ostream* out) { *out << "FAT" << c.fatBits << ", " << c.kib << " KiB"; }

class ModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelTest, RandomOperationsMatchTheModelAndLeaveAConsistentVolume) {
  Scratch scratch;
  const auto image = scratch.MakePeerImage("model.img", GetParam().fatBits, GetParam().kib, GetParam().options);
  constexpr int kSteps = 8000;
  {
    VolumeTarget target(OpenImage(image));
    RunOptions options;
    options.seed = static_cast<unsigned>(GetParam().fatBits) * 7919u;
    options.fixedRootSlots = target.volume().geometry().rootEntryCount;
    ModelRun run(target, options);
    run.Run(kSteps);
  }
  const ToolResult check = scratch.Check(image);
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
}

INSTANTIATE_TEST_SUITE_P(Fat, ModelTest,
                         ::testing::Values(ModelCase{12, 4096, {"-s", "2"}}, ModelCase{16, 16384, {"-s", "1"}},
                                           ModelCase{32, 40000, {"-s", "1"}}),
                         [](const auto& test) { return "Fat" + std::to_string(test.param.fatBits); });

class ModelThreadsTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelThreadsTest, TwoThreadsInTheirOwnFoldersEachMatchTheirModel) {
  Scratch scratch;
  const auto image = scratch.MakePeerImage("threads.img", GetParam().fatBits, GetParam().kib, GetParam().options);
  constexpr int kSteps = 3000;
  {
    auto volume = FatVolume::Mount(OpenImage(image));
    ASSERT_TRUE(IsOk(volume));
    ASSERT_TRUE(IsOk((*volume)->MakeDirectory(u"Left")));
    ASSERT_TRUE(IsOk((*volume)->MakeDirectory(u"Right")));
    VolumeTarget left(*volume);
    VolumeTarget right(*volume);
    auto runIn = [](VolumeTarget& target, std::u16string base, unsigned seed) {
      RunOptions options;
      options.seed = seed;
      options.base = std::move(base);
      options.fillPhases = false;  // the free count is shared, so no run can foresee it
      options.remounts = false;
      ModelRun run(target, options);
      run.Run(kSteps);
    };
    std::thread other(runIn, std::ref(right), u"Right", 2u);
    runIn(left, u"Left", 1u);
    other.join();
    ASSERT_TRUE(IsOk((*volume)->Unmount()));
  }
  const ToolResult check = scratch.Check(image);
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
}

INSTANTIATE_TEST_SUITE_P(Fat, ModelThreadsTest,
                         ::testing::Values(ModelCase{16, 16384, {"-s", "1"}}, ModelCase{32, 40000, {"-s", "1"}}),
                         [](const auto& test) { return "Fat" + std::to_string(test.param.fatBits); });

}  // namespace
}  // namespace storage_test
