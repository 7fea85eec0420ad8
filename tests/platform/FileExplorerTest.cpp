/*
 * Tests IsFileExplorer's name matching and OpenFolderInFileManager, which resolves a device folder
 * and starts the program named by an environment variable with the folder's host path. The fixture
 * points that variable at a shell script that records its argument count and first argument, and
 * the tests poll for that record.
 */
#include "platform/process/FileExplorer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/files/FileOperations.h"
#include "tests/support/TempDevice.h"

namespace {

TEST(FileExplorer, RecognisesTheExplorerByNameOnly) {
  struct Case {
    std::u16string_view program;
    bool explorer;
  };
  // Only the base name counts, in any case and with or without one .exe; a doubled extension or a
  // near name does not match.
  for (const Case& entry : {Case{u"fexplore", true}, Case{u"FExplore.exe", true}, Case{u"\\Windows\\fexplore.exe", true},
                            Case{u"fexplore.exe.exe", false}, Case{u"explore", false}, Case{u"fexplorer", false},
                            Case{u"", false}}) {
    EXPECT_EQ(platform::IsFileExplorer(entry.program), entry.explorer) << platform::Utf16ToUtf8(entry.program);
  }
}

// Puts a stand-in file manager in place that records the one argument it was given.
class FileExplorerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("VELNOR_FILE_MANAGER");
    saved_ = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
    // The script writes a .part file and renames it, so the poll never reads a half-written
    // record; $# shows whether the path arrived as exactly one argument.
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << record_.string() << ".part\"\nmv \""
                           << record_.string() << ".part\" \"" << record_.string() << "\"\n";
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    ::setenv("VELNOR_FILE_MANAGER", script_.c_str(), 1);
  }
  // Restores or removes the variable so that later tests see the environment as it was.
  void TearDown() override {
    if (saved_) {
      ::setenv("VELNOR_FILE_MANAGER", saved_->c_str(), 1);
    } else {
      ::unsetenv("VELNOR_FILE_MANAGER");
    }
  }

  // Polls every 10 ms for up to ten seconds, because the program may still be running when the
  // call returns.
  std::optional<std::string> WaitForRecord() const {
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      std::ifstream file(record_);
      std::string text;
      if (file && std::getline(file, text)) return text;
    }
    return std::nullopt;
  }

  testing_support::TempDevice temp;
  std::filesystem::path script_ = temp.folder() / "file-manager";
  std::filesystem::path record_ = temp.folder() / "opened";
  std::optional<std::string> saved_;
};

TEST_F(FileExplorerTest, OpensTheFoldersHostPathAsOneArgument) {
  // The semicolon and shell words check that the path reaches the program as one argument; opening
  // it in other case checks that the recorded path uses the spelling on disk.
  ASSERT_TRUE(platform::CreateDirectory(temp.device(), u"\\My Card; rm -rf x"));
  ASSERT_TRUE(platform::OpenFolderInFileManager(temp.device(), u"\\my card; RM -rf x"));
  EXPECT_EQ(WaitForRecord(), "1|" + (temp.root() / "My Card; rm -rf x").string());
}

TEST_F(FileExplorerTest, RefusesWhatIsNotAFolderOfTheDevice) {
  ASSERT_TRUE(platform::WriteFileWhole(temp.device(), u"\\file.txt", {}));
  struct Case {
    std::u16string_view path;
    std::uint32_t error;
  };
  for (const Case& entry : {Case{u"\\..\\..", platform::ERROR_INVALID_NAME}, Case{u"\\Missing", platform::ERROR_PATH_NOT_FOUND},
                            Case{u"\\file.txt", platform::ERROR_PATH_NOT_FOUND}}) {
    platform::SetLastError(0);
    EXPECT_FALSE(platform::OpenFolderInFileManager(temp.device(), entry.path));
    EXPECT_EQ(platform::GetLastError(), entry.error);
  }
  // The pause gives a wrongly started program time to write its record before its absence is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(record_));
}

TEST_F(FileExplorerTest, AFileManagerThatCannotStartIsReported) {
  ::setenv("VELNOR_FILE_MANAGER", (temp.folder() / "no-such-program").c_str(), 1);
  EXPECT_FALSE(platform::OpenFolderInFileManager(temp.device(), u"\\"));
  EXPECT_NE(platform::GetLastError(), 0u);
}

}  // namespace
