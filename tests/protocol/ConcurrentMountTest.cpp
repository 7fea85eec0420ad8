// Two programs of one device mount and dismount two cards at the same time through the real
// programs: velnorctl for one card, velnorctl and the dismount program for the other. Each mount
// must succeed with its own card's values: its own time-out in its active key, and its own card
// in its folder.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/HostDeviceManager.h"
#include "engine/MountProtocol.h"
#include "platform/core/Text.h"
#include "platform/registry/Registry.h"
#include "platform/storage/fuse/MountPoint.h"
#include "tests/dismount/CardDeviceTest.h"

namespace protocol_test {
namespace {

using platform::Utf8ToUtf16;
using platform::storage::fuse::IsFuseMountPoint;

constexpr int kRounds = 20;
constexpr const char* kMarkerFile = "card.txt";

// One program's card and how that program dismounts it.
struct Side {
  std::string name;
  std::uint32_t timeoutMinutes;
  bool dismountProgram;  // the dismount program, else velnorctl
  std::vector<std::string> faults;
};

class ConcurrentMountTest : public dismount_test::CardDeviceTest {
 protected:
  // Creates the card with its time-out and leaves a file in it that names it.
  void Prepare(const Side& side) {
    const auto created = Ctl({"create", side.name, "--size", "4", "--timeout", std::to_string(side.timeoutMinutes)});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    ASSERT_EQ(Ctl({"mount", side.name}).exitCode, 0);
    ASSERT_TRUE(dismount_test::WriteWithCalls(Folder(side.name) / kMarkerFile, side.name));
    ASSERT_EQ(Ctl({"dismount", side.name}).exitCode, 0);
  }

  // The rounds of one program; what went wrong is noted, not asserted, so both sides run to the end.
  void Run(Side& side) {
    // Its own connection to the registry, as another program has.
    platform::Registry registry(temp.device());
    engine::MountProtocol queries(temp.device(), registry, std::make_shared<engine::HostDeviceManager>(temp.device()),
                                  u"\\");
    const std::u16string folder = Utf8ToUtf16(side.name);
    for (int round = 0; round < kRounds; ++round) {
      const std::string at = "round " + std::to_string(round) + ": ";
      const auto mounted = Ctl({"mount", side.name});
      if (mounted.exitCode != 0) {
        side.faults.push_back(at + "mount failed: " + mounted.err);
        continue;
      }
      engine::MountInfo info;
      queries.GetMountInfoByFolder(folder, info);
      if (info.timeout != side.timeoutMinutes * 60000) {
        side.faults.push_back(at + "time-out " + std::to_string(info.timeout));
      }
      if (!IsFuseMountPoint(Folder(side.name))) {
        side.faults.push_back(at + "nothing mounted at its folder");
      } else if (const std::string marker = dismount_test::ReadFile(Folder(side.name) / kMarkerFile);
                 marker != side.name) {
        side.faults.push_back(at + "its folder holds card \"" + marker + "\"");
      }
      const auto dismounted = side.dismountProgram ? Dismount(side.name) : Ctl({"dismount", side.name});
      if (dismounted.exitCode != 0) side.faults.push_back(at + "dismount failed: " + dismounted.err);
      if (queries.FindHandleByFolder(folder) != 0) side.faults.push_back(at + "still mounted after its dismount");
    }
  }
};

std::string Describe(const Side& side) {
  std::ostringstream text;
  text << side.name << ": " << side.faults.size() << " faults in " << kRounds << " rounds";
  for (const std::string& fault : side.faults) text << "\n  " << fault;
  return text.str();
}

TEST_F(ConcurrentMountTest, TwoProgramsMountingAndDismountingAtOnceEachGetTheirOwnCard) {
  Side velnorctlSide{"Alpha", 5, false, {}};
  Side dismountSide{"Beta", 7, true, {}};
  Prepare(velnorctlSide);
  Prepare(dismountSide);
  if (HasFatalFailure()) return;

  std::thread other([&] { Run(dismountSide); });
  Run(velnorctlSide);
  other.join();

  EXPECT_TRUE(velnorctlSide.faults.empty()) << Describe(velnorctlSide);
  EXPECT_TRUE(dismountSide.faults.empty()) << Describe(dismountSide);
}

}  // namespace
}  // namespace protocol_test
