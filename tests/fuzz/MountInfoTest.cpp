// The mountinfo parser: real lines (escaped blanks, optional fields, our own fuse.velnorfat
// mounts), lines that describe no mount, the host's own table, and mutated tables, which may
// lose entries but never crash, overread or make up a field.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/storage/fuse/MountInfo.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using platform::storage::fuse::MountInfoEntry;
using platform::storage::fuse::ParseMountInfo;

// One optional field, shared:12, sits between the options and the lone "-" separator; the mount
// point is the fifth field and the type is the first after the separator.
constexpr char kProc[] = "22 28 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw";
// The \040 is the kernel's three-digit octal escape of a space, so the mount point must come back
// with a real blank in it.
constexpr char kCard[] =
    "112 28 0:52 / /home/ann/.local/share/velnor/root/Storage\\040Card rw,nosuid,nodev,relatime shared:60 - "
    "fuse.velnorfat DSK1: rw,user_id=1000,group_id=1000";
// No optional field at all: the separator follows the options directly.
constexpr char kNoOptional[] = "27 22 0:24 / /sys/fs/fuse/connections rw,relatime - fusectl fusectl rw";
// Four optional fields, a root of /sub rather than /, and \011 (a tab) in the mount point.
constexpr char kManyOptional[] =
    "41 22 8:1 /sub /mnt/a\\011b rw shared:1 master:2 propagate_from:3 unbindable - ext4 /dev/sda1 rw";

MountInfoEntry Entry(const std::string& mountPoint, const std::string& type) { return {mountPoint, type}; }

TEST(MountInfo, ReadsMountPointAndTypeOfRealLines) {
  struct Case {
    const char* line;
    MountInfoEntry entry;
  };
  const Case cases[] = {
      {kProc, Entry("/proc", "proc")},
      {kCard, Entry("/home/ann/.local/share/velnor/root/Storage Card", "fuse.velnorfat")},
      {kNoOptional, Entry("/sys/fs/fuse/connections", "fusectl")},
      {kManyOptional, Entry("/mnt/a\tb", "ext4")},
      // Every byte the kernel escapes, and an escape that ends the field.
      {"50 28 0:60 / /a\\040b\\011c\\012d\\134e\\040 rw - fuse.velnorfat DSK2: rw", Entry("/a b\tc\nd\\e ", "fuse.velnorfat")},
      // A plain "fuse" mount and one without a source.
      {"51 28 0:61 / /x rw - fuse sshfs rw", Entry("/x", "fuse")},
      {"52 28 0:62 / /y rw - tmpfs", Entry("/y", "tmpfs")},
      // Other control characters are not escaped by the kernel and stay part of the name.
      {"53 28 0:63 / /r\r\v rw - tmpfs none rw", Entry("/r\r\v", "tmpfs")},
  };
  for (const Case& c : cases) {
    // Each line is parsed alone and must give exactly one whole entry, mount point and type both.
    const std::vector<MountInfoEntry> entries = ParseMountInfo(c.line);
    ASSERT_EQ(entries.size(), 1u) << c.line;
    EXPECT_EQ(entries[0], c.entry) << c.line;
  }
}

// Only a backslash followed by three octal digits whose value fits one byte is decoded; anything
// shorter, larger or with a non-octal digit is kept byte for byte.
TEST(MountInfo, LeavesWhatIsNoEscapeAsItStands) {
  struct Case {
    std::string field;
    std::string mountPoint;
  };
  const Case cases[] = {
      {"/a\\04", "/a\\04"},  // cut short at the end of the field
      {"/a\\0", "/a\\0"},
      {"/a\\", "/a\\"},
      {"/a\\400b", "/a\\400b"},  // above one byte
      {"/a\\777", "/a\\777"},
      {"/a\\08x", "/a\\08x"},  // 8 is no octal digit
      {"/a\\\\040", "/a\\ "},  // the first backslash stands alone, the second escapes
      {"/a\\000b", std::string("/a\0b", 4)},
  };
  for (const Case& c : cases) {
    const std::string line = "60 28 0:70 / " + c.field + " rw - tmpfs none rw";
    const std::vector<MountInfoEntry> entries = ParseMountInfo(line);
    ASSERT_EQ(entries.size(), 1u) << line;
    // native() compares the raw bytes, so the case decoding \000 checks an embedded zero byte,
    // four bytes long in all.
    EXPECT_EQ(entries[0].mountPoint.native(), c.mountPoint) << line;
  }
}

// Each of these lacks the options, the separator or a type after it, so no entry is made from it,
// not even a partial one.
TEST(MountInfo, SkipsLinesThatDescribeNoMount) {
  const char* const lines[] = {
      "",
      "   ",
      "22 28 0:21 / /proc",                                  // cut off before the options
      "22 28 0:21 / /proc rw,nosuid shared:12",              // no separator
      "22 28 0:21 / /proc rw,nosuid shared:12 -",            // no type after it
      "22 28 0:21 / /proc rw,nosuid shared:12 -   ",
      "22 28 0:21 / - proc proc rw",                         // the separator where the options belong
      "- proc proc rw",
  };
  // The line is quoted so that empty and all-blank lines are visible in a failure.
  for (const char* line : lines) EXPECT_TRUE(ParseMountInfo(line).empty()) << '"' << line << '"';
}

// Blank and garbage lines sit between real ones and the last line has no final newline, so the
// parser must finish a line at the end of the text, skip only what describes no mount, and keep
// the order.
TEST(MountInfo, KeepsTheOrderOfLinesAndSkipsOnlyTheBadOnes) {
  const std::string text = std::string(kProc) + "\n\ngarbage line\n" + kCard + "\n" + kNoOptional;  // no final \n
  const std::vector<MountInfoEntry> entries = ParseMountInfo(text);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].mountPoint, "/proc");
  EXPECT_EQ(entries[1].type, "fuse.velnorfat");
  EXPECT_EQ(entries[2].type, "fusectl");
  EXPECT_TRUE(ParseMountInfo("").empty());
}

// Every non-empty line of the running host's own table must parse, and the table must hold a mount
// at "/".
TEST(MountInfo, ReadsEveryLineOfThisHostsTable) {
  std::ifstream in("/proc/self/mountinfo");
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t lines = 0;
  std::istringstream split(text);
  // getline drops the newlines, and empty lines are not counted, so the count is the number of
  // real lines.
  for (std::string line; std::getline(split, line);) lines += line.empty() ? 0 : 1;
  const std::vector<MountInfoEntry> entries = ParseMountInfo(text);
  EXPECT_EQ(entries.size(), lines);
  bool root = false;
  for (const MountInfoEntry& entry : entries) {
    EXPECT_FALSE(entry.type.empty());
    // Kernel mount points are absolute paths, so a relative one means fields were misread.
    EXPECT_TRUE(entry.mountPoint.is_absolute()) << entry.mountPoint;
    root = root || entry.mountPoint == "/";
  }
  EXPECT_TRUE(root);
}

// The kernel's escape of a mount point.
std::string Escape(const std::string& path) {
  std::string out;
  for (char c : path) {
    // Only these four bytes are escaped, the same ones the first test decodes.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      const auto byte = static_cast<unsigned char>(c);
      out += '\\';
      // Three octal digits, highest first: a space (32) gives 0, 4, 0, that is \040, and a
      // backslash (92) gives 1, 3, 4, that is \134.
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    } else {
      out += c;
    }
  }
  return out;
}

TEST(MountInfoFuzz, AnyMountPointTheKernelEscapesComesBackWhole) {
  // A fixed seed makes every round repeat the same way on each run.
  fuzz_test::Mutator mutator(0x4D49);
  const char* const optional[] = {"shared:7", "master:3", "propagate_from:2", "unbindable"};
  for (int round = 0; round < 3000; ++round) {
    std::string path = "/";
    for (std::uint64_t n = mutator.Below(40); n > 0; --n) {
      // Mostly the bytes that need escaping and the backslash digits that could be misread.
      const char picks[] = {' ', '\t', '\n', '\\', '0', '4', '7', '-', '\r', 'a'};
      path += mutator.Below(3) == 0 ? static_cast<char>(1 + mutator.Below(255)) : picks[mutator.Below(std::size(picks))];
    }
    // The escaped path goes in the mount-point field, then zero to three optional fields are
    // appended after the options.
    std::string line = "100 28 0:80 / " + Escape(path) + " rw,relatime";
    for (std::uint64_t n = mutator.Below(4); n > 0; --n) line += std::string(" ") + optional[mutator.Below(4)];
    line += " - fuse.velnorfat DSK1: rw,user_id=1000";
    // Even rounds end the line with a newline and odd rounds do not, so both endings are covered.
    const std::vector<MountInfoEntry> entries = ParseMountInfo(line + (round % 2 == 0 ? "\n" : ""));
    ASSERT_EQ(entries.size(), 1u) << "round " << round << ": " << line;
    // The decoded mount point must equal the generated path byte for byte, which fails if any
    // escape or digit run is misread.
    EXPECT_EQ(entries[0].mountPoint.native(), path) << "round " << round;
    EXPECT_EQ(entries[0].type, "fuse.velnorfat") << "round " << round;
  }
}

TEST(MountInfoFuzz, DamagedTablesNeverCrashAndParseLineByLine) {
  std::vector<fuzz_test::Bytes> corpus;
  // The corpus holds each sample line alone and a three-line table.
  for (const char* line : {kProc, kCard, kNoOptional, kManyOptional}) corpus.push_back(fuzz_test::ToBytes(line));
  corpus.push_back(fuzz_test::ToBytes(std::string(kProc) + "\n" + kCard + "\n" + kManyOptional + "\n"));
  if (std::ifstream in("/proc/self/mountinfo"); in) {
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    corpus.push_back(fuzz_test::ToBytes(text.substr(0, 8192)));
  }
  // The dictionary holds the tokens parsing turns on: blanks, separators, escapes just inside and
  // past one byte, cut-short escapes, and line endings.
  fuzz_test::Mutator mutator(0x6D6E74, {" ", " - ", "-", "\\040", "\\134", "\\", "\\0", "\\377", "\\400", "\\12",
                                        "\n", "\r\n", "fuse.velnorfat", "shared:1", "\t", "  "});
  fuzz_test::Watchdog watchdog(std::chrono::seconds(20));
  for (int round = 0; round < 6000; ++round) {
    watchdog.Pet("mountinfo", round);
    // Every 50th round is plain random bytes; the rest mutate a corpus entry.
    const fuzz_test::Bytes input = round % 50 == 0 ? mutator.RandomBytes(2048)
                                                   : mutator.Mutate(corpus[mutator.Below(corpus.size())], corpus, 16384);
    const std::string text = fuzz_test::ToText(input);
    // A copy of exactly the text's length, so a read past its end stops the test.
    const auto exact = std::make_unique<char[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), exact.get());
    const std::vector<MountInfoEntry> entries = ParseMountInfo(std::string_view(exact.get(), text.size()));

    std::vector<MountInfoEntry> byLine;
    std::size_t lines = 0;
    // start may equal the size, so text ending in a newline yields a last empty piece and empty
    // text counts as one line; "a\nb" and "a\n" both give two pieces.
    for (std::size_t start = 0; start <= text.size(); ++lines) {
      // find returns npos when no newline remains, and min clamps that to the text's end.
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::vector<MountInfoEntry> one = ParseMountInfo(std::string_view(text).substr(start, end - start));
      ASSERT_LE(one.size(), 1u) << "round " << round;
      byLine.insert(byLine.end(), one.begin(), one.end());
      start = end + 1;
    }
    EXPECT_LE(entries.size(), lines) << "round " << round;
    // Parsing the whole text must equal parsing each line alone and joining the results in order,
    // so nothing carries over from one line to the next.
    EXPECT_EQ(entries, byLine) << "round " << round;
    for (const MountInfoEntry& entry : entries) {
      EXPECT_FALSE(entry.type.empty()) << "round " << round;
      // Fields are split on blanks and lines on newlines, so a type holding either means a field
      // boundary was missed.
      EXPECT_EQ(entry.type.find_first_of(" \n"), std::string::npos) << "round " << round;
      // Decoding turns four bytes into one, so a mount point can never be longer than the text it
      // came from.
      EXPECT_LE(entry.mountPoint.native().size(), text.size()) << "round " << round;
    }
  }
}

}  // namespace
