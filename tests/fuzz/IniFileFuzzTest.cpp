// The key=value reader under damaged files (any bytes, zero bytes, lines longer than a line
// may be, more lines than the table holds) and under generated files whose every key must
// give back its value, looked up in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/core/Text.h"
#include "skin/IniFile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/TempDevice.h"

namespace {

using fuzz_test::Bytes;

// The six ASCII whitespace characters. The checks below use them to confirm that values come back
// trimmed at both ends.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

void WriteHostFile(const std::filesystem::path& path, const std::string& text) {
  // Binary mode keeps \r\n pairs and zero bytes unchanged, and trunc drops the previous round's
  // contents.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// The lines the reader keeps, counted as its header says: a line ends after its line feed or
// after 255 bytes, a bare line feed is no line, and the table holds at most kMaxLines.
std::size_t ExpectedLines(const std::string& text) {
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size() && lines < CIniFile::kMaxLines;) {
    std::size_t end = at;
    // A chunk stops after kMaxLineBytes bytes with no line feed, and the remaining bytes begin the
    // next line. A line feed is counted inside its chunk.
    while (end < text.size() && end - at < CIniFile::kMaxLineBytes) {
      if (text[end++] == '\n') break;
    }
    // Only a chunk that is exactly "\n" is skipped. "ab\n\nc" gives "ab\n", "\n" and "c", which is
    // 2 lines. A line feed that falls just after a full-length chunk forms such a bare chunk and
    // is not counted.
    if (text.compare(at, end - at, "\n") != 0) ++lines;
    at = end;
  }
  return lines;
}

// Covers CRLF endings, a comment, a section header, blanks around key and value, an empty key, a
// line with no '=', high code-page bytes, blank lines, an empty value and a repeated key.
const char kSkin[] =
    "; the skin of the card manager\r\n"
    "[Frame]\r\n"
    "Background = frame.png\r\n"
    "TitleColor=255,255,255\r\n"
    "  Icon24\t=\ticons24.png  \r\n"
    "=orphan\n"
    "no equals sign here\n"
    "Caf\xe9=cr\xe8me \x80\n"
    "\n\n"
    "Empty=\n"
    "Key=first\nKey=second\n";

TEST(IniFileFuzz, DamagedFilesOpenAndAnswerTrimmedValues) {
  testing_support::TempDevice temp;
  const std::filesystem::path host = temp.root() / "skin.ini";
  std::string manyLines;
  for (int i = 0; i < 2100; ++i) manyLines += "k" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  // The length argument of 8 is needed because the literal's embedded zero byte would otherwise
  // end the string at "a=1".
  const std::vector<Bytes> corpus = {fuzz_test::ToBytes(kSkin), fuzz_test::ToBytes(std::string(600, 'x') + "=y\n"),
                                     fuzz_test::ToBytes(std::string("a=1\0b=2\n", 8)), fuzz_test::ToBytes(manyLines)};
  // Lookups mix letter cases and include the empty key, and keys from the long-line entries that
  // may fall on either side of the table's limit.
  const std::u16string keys[] = {u"Background", u"TITLECOLOR", u"icon24", u"Caf\u00e9", u"Empty", u"Key", u"",
                                 u"k5", u"k2047", u"k2048", u"a", u"b"};
  fuzz_test::Mutator mutator(0x494E49, {"=", "\n", "\r\n", " ", "\t", std::string(1, '\0'), "[", ";", "Key=", "\xff"});
  fuzz_test::Watchdog watchdog(std::chrono::seconds(20));
  for (int round = 0; round < 1200; ++round) {
    watchdog.Pet("ini file", round);
    // Every 25th round feeds up to 4096 purely random bytes instead of a mutated corpus entry.
    const Bytes bytes = round % 25 == 0 ? mutator.RandomBytes(4096)
                                        : mutator.Mutate(corpus[mutator.Below(corpus.size())], corpus, 40000);
    const std::string text = fuzz_test::ToText(bytes);
    WriteHostFile(host, text);
    CIniFile reader(u"\\SKIN.INI", temp.device());
    ASSERT_TRUE(reader.Open()) << "round " << round;
    EXPECT_EQ(reader.LastErrorText(), CIniFile::kNoError) << "round " << round;
    EXPECT_EQ(reader.LineCount(), ExpectedLines(text)) << "round " << round;
    for (int lookup = 0; lookup < 8; ++lookup) {
      const std::u16string value = reader.Lookup(keys[mutator.Below(std::size(keys))]);
      // Only nonempty values are checked: they must be trimmed, free of line feeds and zero bytes,
      // and shorter than a line.
      if (value.empty()) continue;
      EXPECT_FALSE(IsBlank(value.front()) || IsBlank(value.back())) << "round " << round;
      EXPECT_EQ(value.find_first_of(std::u16string_view(u"\n\0", 2)), std::u16string::npos) << "round " << round;
      EXPECT_LT(value.size(), CIniFile::kMaxLineBytes) << "round " << round;
    }
    // No byte of the code page becomes this character, so no line can hold its key.
    EXPECT_EQ(reader.Lookup(u"\u4E00"), u"") << "round " << round;
  }
}

TEST(IniFileFuzz, GeneratedFilesGiveBackEveryValue) {
  testing_support::TempDevice temp;
  const std::filesystem::path host = temp.root() / "sounds.ini";
  fuzz_test::Mutator mutator(0x56414C);
  // Produces 0 to maxLength characters, each in from..from+span-1. text(12, 'a', 26) gives
  // lowercase letters, and (0x20, 0xE0) covers 0x20 to 0xFF.
  const auto text = [&mutator](std::size_t maxLength, std::uint64_t from, std::uint64_t span) {
    std::string out;
    for (std::uint64_t n = mutator.Below(maxLength + 1); n > 0; --n) {
      out += static_cast<char>(from + mutator.Below(span));
    }
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string file;
    for (std::uint64_t n = 1 + mutator.Below(40); n > 0; --n) {
      // Half the time (cases 0 to 2 of 6) a blank line, a comment or a section header comes before
      // the entry.
      switch (mutator.Below(6)) {
        case 0: file += "\n"; break;
        case 1: file += "; " + text(60, 0x20, 0x5F) + "\r\n"; break;
        case 2: file += "[" + text(20, 'a', 26) + "]\n"; break;
        default: break;
      }
      // A key no other shares in any letter case; a value of any byte from blank up.
      const std::string key = "k" + std::to_string(entries.size()) + "_" + text(12, 'a', 26);
      std::string value = text(150, 0x20, 0xE0);
      // Values carry no '=', so the only '=' on an entry's line is the one written between key and
      // value.
      value.erase(std::remove(value.begin(), value.end(), '='), value.end());
      entries.emplace_back(key, value);
      const char* const blanks[] = {"", " ", "\t", "  \t"};
      // Random blanks around the key, the '=' and the value, plus either line ending, all of which
      // the reader must trim.
      file += blanks[mutator.Below(4)] + key + blanks[mutator.Below(4)] + "=" + blanks[mutator.Below(4)] + value +
              blanks[mutator.Below(4)] + (mutator.Below(2) == 0 ? "\r\n" : "\n");
    }
    WriteHostFile(host, file);
    CIniFile reader(u"\\sounds.ini", temp.device());
    ASSERT_TRUE(reader.Open()) << "round " << round;
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A Fisher-Yates shuffle drawn from the mutator, so the lookup order is reproducible from the
    // seed.
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[mutator.Below(i)]);
    for (std::size_t i : order) {
      // The value is expected as the code page converts it, trimmed by the same blank rule used
      // when the entries were written.
      std::u16string expected = platform::AnsiToWide(entries[i].second);
      while (!expected.empty() && IsBlank(expected.back())) expected.pop_back();
      while (!expected.empty() && IsBlank(expected.front())) expected.erase(expected.begin());
      std::u16string key = platform::Utf8ToUtf16(entries[i].first);
      // Half the lookups use the case-folded key, so a match must not depend on letter case.
      if (mutator.Below(2) == 0) key = platform::FoldCase(key);
      EXPECT_EQ(reader.Lookup(key), expected) << "round " << round << ", key " << entries[i].first;
    }
  }
}

}  // namespace
