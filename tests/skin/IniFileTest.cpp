/*
 * Drives CIniFile, a reader of key=value lines on a device, through the cases its callers depend
 * on. Keys match in any case, with the spaces and tabs around them dropped, and the path itself
 * matches in any case. Lookup searches on from its last hit, so a repeated key comes back in file
 * order and then wraps to the start. Open creates a missing file when its folder exists. A reader
 * that is not open answers every lookup with an empty text and records kNotOpen.
 */
#include "skin/IniFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/skin/SkinTestSupport.h"
#include "tests/support/TempDevice.h"

namespace {

using skin_test::WriteFile;
using testing_support::TempDevice;

// Each test gets a fresh temporary device, so no file carries over between tests.
class IniFileTest : public ::testing::Test {
 protected:
  TempDevice temp_;
};

TEST_F(IniFileTest, FindsKeysInAnyCaseWithoutTheirSpaces) {
  // Mixes CRLF and LF endings, a line without "=" and a line that starts with one; the value of
  // Bar loses its trailing spaces and carriage return.
  WriteFile(temp_.root() / "Conf" / "Test.inf", "  Bar \t=  bar.dat  \r\nICON24= icons.dat\nplain line\n=orphan\n");
  CIniFile reader(u"\\conf\\test.INF", temp_.device());
  ASSERT_TRUE(reader.Open());
  EXPECT_EQ(reader.Lookup(u"BAR"), u"bar.dat");
  EXPECT_EQ(reader.Lookup(u"icon24"), u"icons.dat");
  EXPECT_EQ(reader.Lookup(u"plain line"), u"");
  // A line that starts with "=" has no key, not even an empty one.
  EXPECT_EQ(reader.Lookup(u""), u"");
  EXPECT_EQ(reader.LastErrorText(), CIniFile::kNoError);
}

TEST_F(IniFileTest, ARepeatedKeyIsFoundTwiceInFileOrder) {
  WriteFile(temp_.root() / "Test.inf", "key=first\nother=x\nkey=second\n");
  CIniFile reader(u"\\Test.inf", temp_.device());
  ASSERT_TRUE(reader.Open());
  EXPECT_EQ(reader.Lookup(u"key"), u"first");
  EXPECT_EQ(reader.Lookup(u"key"), u"second");
  // Round again from the start.
  EXPECT_EQ(reader.Lookup(u"KEY"), u"first");
  // A miss leaves the search where it was.
  EXPECT_EQ(reader.Lookup(u"missing"), u"");
  EXPECT_EQ(reader.Lookup(u"key"), u"second");
}

TEST_F(IniFileTest, SkipsBareLineFeedsAndSplitsLongLines) {
  const std::string longValue(300, 'v');
  WriteFile(temp_.root() / "Test.inf", "\n\na=1\n\nlong=" + longValue + "\nb=2\n");
  CIniFile reader(u"\\Test.inf", temp_.device());
  ASSERT_TRUE(reader.Open());
  // "a=1\n", the first 255 bytes of the long line, its rest, "b=2\n".
  EXPECT_EQ(reader.LineCount(), 4u);
  // The first piece holds "long=" and 250 bytes of value. The remaining 50 bytes form a line of
  // their own with no "=".
  EXPECT_EQ(reader.Lookup(u"long"), std::u16string(255 - 5, u'v'));
  EXPECT_EQ(reader.Lookup(u"b"), u"2");
}

TEST_F(IniFileTest, StoresAtMostTheLineTable) {
  std::string content;
  for (std::size_t i = 0; i < CIniFile::kMaxLines + 10; ++i) content += "k" + std::to_string(i) + "=v\n";
  WriteFile(temp_.root() / "Test.inf", content);
  CIniFile reader(u"\\Test.inf", temp_.device());
  ASSERT_TRUE(reader.Open());
  EXPECT_EQ(reader.LineCount(), CIniFile::kMaxLines);
  // k2047 is the last line stored, so the table holds 2048 lines; Open still succeeds when later
  // lines are dropped.
  EXPECT_EQ(reader.Lookup(u"k2047"), u"v");
  EXPECT_EQ(reader.Lookup(u"k2048"), u"");
}

TEST_F(IniFileTest, ReadsValuesAsWindows1252) {
  WriteFile(temp_.root() / "Test.inf", "name=caf\xe9\x80\n");
  CIniFile reader(u"\\Test.inf", temp_.device());
  ASSERT_TRUE(reader.Open());
  // 0xE9 becomes é and 0x80 the euro sign, as in Windows-1252; Latin-1 would give a control
  // character for 0x80.
  EXPECT_EQ(reader.Lookup(u"name"), u"caf\u00e9\u20ac");
}

TEST_F(IniFileTest, CreatesAMissingFileEmptyAndStaysOpen) {
  std::filesystem::create_directories(temp_.root() / "Conf");
  CIniFile reader(u"\\Conf\\New.inf", temp_.device());
  ASSERT_TRUE(reader.Open());
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.LastErrorText(), CIniFile::kNotFound);
  EXPECT_TRUE(std::filesystem::is_regular_file(temp_.root() / "Conf" / "New.inf"));
  EXPECT_EQ(std::filesystem::file_size(temp_.root() / "Conf" / "New.inf"), 0u);
  EXPECT_EQ(reader.Lookup(u"BAR"), u"");
}

TEST_F(IniFileTest, AMissingFolderLeavesTheReaderClosed) {
  CIniFile reader(u"\\Nowhere\\New.inf", temp_.device());
  EXPECT_FALSE(reader.Open());
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.LastErrorText(), CIniFile::kNotFound);
  EXPECT_EQ(reader.Lookup(u"BAR"), u"");
  // The lookup replaces the kNotFound left by Open with kNotOpen.
  EXPECT_EQ(reader.LastErrorText(), CIniFile::kNotOpen);
  EXPECT_FALSE(std::filesystem::exists(temp_.root() / "Nowhere"));
}

TEST_F(IniFileTest, CloseEndsLookups) {
  WriteFile(temp_.root() / "Test.inf", "a=1\n");
  CIniFile reader(u"\\Test.inf", temp_.device());
  EXPECT_EQ(reader.Lookup(u"a"), u"");
  EXPECT_EQ(reader.LastErrorText(), CIniFile::kNotOpen);
  ASSERT_TRUE(reader.Open());
  EXPECT_EQ(reader.Lookup(u"a"), u"1");
  reader.Close();
  EXPECT_EQ(reader.Lookup(u"a"), u"");
  // Close stops lookups but keeps the line table, which still counts one line.
  EXPECT_EQ(reader.LineCount(), 1u);
}

}  // namespace
