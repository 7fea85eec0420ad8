// The device host killed (SIGKILL) while a program writes to a mounted card, several times over:
// every file the program closed before the kill reads back whole, the tools tell the truth
// afterwards (the card is not mounted, and mounts again), and the dismounted card holds a FAT
// volume that fsck.fat finds clean.
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/devhost/DeviceHostClient.h"
#include "tests/cardcrash/CardImage.h"
#include "tests/cardcrash/ForkedWriter.h"
#include "tests/cardcrash/WritePlan.h"
#include "tests/dismount/CardDeviceTest.h"

namespace cardcrash_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dismount_test::WaitUntil;
using testing_support::ProgramResult;

constexpr const char* kCard = "Crash";
constexpr int kRounds = 6;
constexpr std::uint32_t kSeed = 61027;
// The writer runs this long before the host is killed: from its first few dozen steps to
// several hundred, far from the end of its plan.
constexpr std::uint32_t kShortestDelayMs = 30;
constexpr std::uint32_t kLongestDelayMs = 400;

// What a file the writer closed must read back as, from then on.
struct ClosedVersion {
  std::uint64_t seed = 0;
  std::size_t size = 0;
};
using ClosedFiles = std::map<std::string, ClosedVersion>;

// The whole file; nothing when it cannot be opened.
std::optional<std::string> ReadBack(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

// A killed process is gone once it no longer runs; a zombie waiting for its parent has let go
// of everything already.
bool HasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t afterName = line.rfind(')');
  return afterName != std::string::npos && afterName + 2 < line.size() && line[afterName + 2] == 'Z';
}

class HostCrashTest : public dismount_test::CardDeviceTest {
 protected:
  // The running host's process, as it reports itself; 0 when none answers.
  pid_t HostPid() {
    const auto status = platform::DeviceHostClient(temp.device()).Call({{"call", "Status"}}, false);
    if (!status || !status->contains("pid")) return 0;
    return status->at("pid").get<pid_t>();
  }

  // Every closed file as it reads back now; what differs, described, or empty.
  std::string Differences(const ClosedFiles& closed) {
    std::ostringstream differences;
    int count = 0;
    for (const auto& [name, version] : closed) {
      const std::optional<std::string> bytes = ReadBack(Folder(kCard) / name);
      if (bytes && *bytes == Content(version.seed, version.size)) continue;
      // The first few tell the story; a count gives the rest.
      if (++count <= 8) {
        differences << "  " << name << ": ";
        if (!bytes) {
          differences << "missing\n";
        } else if (bytes->size() != version.size) {
          differences << bytes->size() << " bytes, " << version.size << " written\n";
        } else {
          differences << "other bytes\n";
        }
      }
    }
    if (count > 8) differences << "  and " << (count - 8) << " more\n";
    if (count > 0) differences << "  (" << count << " of " << closed.size() << " closed files)\n";
    return differences.str();
  }
};

TEST_F(HostCrashTest, FilesClosedBeforeTheHostIsKilledSurviveAndTheCardMountsCleanAgain) {
  const ProgramResult created = Ctl({"create", kCard, "--size", "16"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  const fs::path cardFile = CardFileOf(temp.device(), created.out);
  ASSERT_TRUE(fs::is_regular_file(cardFile)) << created.out;
  const ProgramResult mounted = Ctl({"mount", kCard});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  const fs::path checkFolder = temp.folder() / "check";
  fs::create_directory(checkFolder);

  std::mt19937 delays(kSeed);
  ClosedFiles closed;  // over all rounds so far, each file's last closed version
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const WritePlan plan = MakeWritePlan(Folder(kCard), round, kSeed + static_cast<std::uint32_t>(round));
    const pid_t host = HostPid();
    ASSERT_GT(host, 0) << "no device host answers while the card is mounted";

    ForkedWriter writer(plan);
    ASSERT_TRUE(writer.started());
    const auto delayMs =
        kShortestDelayMs + static_cast<std::uint32_t>(delays() % (kLongestDelayMs - kShortestDelayMs + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // Every other round strikes right after a close returned, the moment a closed file is most
    // at risk; the others wherever the writer is, often in the middle of a write.
    const bool justClosed = round % 2 == 0 && writer.AwaitReport(5s);
    ASSERT_EQ(::kill(host, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([host] { return HasEnded(host); }, 10s));
    const std::size_t done = writer.Stop();
    for (std::size_t step = 0; step < done; ++step) {
      closed[plan.files[plan.steps[step].file].name] = {plan.steps[step].seed, plan.steps[step].size};
    }
    // The step under way was rewriting its file: the version closed before it is gone by design.
    if (done < plan.steps.size()) closed.erase(plan.files[plan.steps[done].file].name);
    SCOPED_TRACE(std::to_string(done) + " of " + std::to_string(plan.steps.size()) +
                 " steps done before the kill after " + std::to_string(delayMs) + " ms" +
                 (justClosed ? ", just after a close" : "") + (writer.finishedPlan() ? " (the whole plan)" : ""));

    // After a crash the card is not mounted: the host that this very command starts clears what
    // the killed one left behind.
    EXPECT_EQ(ListedState(kCard), "-");
    ProgramResult remounted = Ctl({"mount", kCard});
    EXPECT_EQ(remounted.exitCode, 0) << remounted.err;
    if (remounted.exitCode != 0) {
      // A failure already; a user would dismount and try again, which still lets the files tell
      // whether they survived.
      (void)Ctl({"dismount", kCard});
      remounted = Ctl({"mount", kCard});
      ASSERT_EQ(remounted.exitCode, 0) << "after a dismount too: " << remounted.err;
    }

    EXPECT_EQ(Differences(closed), "");

    const ProgramResult dismounted = Ctl({"dismount", kCard});
    ASSERT_EQ(dismounted.exitCode, 0) << dismounted.err;
    EXPECT_TRUE(FatVolumeIsClean(cardFile, checkFolder));
    if (round + 1 < kRounds) {
      const ProgramResult again = Ctl({"mount", kCard});
      ASSERT_EQ(again.exitCode, 0) << again.err;
    }
  }
}

}  // namespace
}  // namespace cardcrash_test
