// Names and times as FAT stores them: 8.3 names, numeric tails, long-name pieces, checksums,
// the entry codec and FAT dates.
#include <gtest/gtest.h>

#include <set>

#include "platform/core/Text.h"
#include "platform/storage/fat/DirectoryEntry.h"
#include "platform/storage/fat/FatConstants.h"
#include "platform/storage/fat/FatTime.h"
#include "platform/storage/fat/LongName.h"
#include "platform/storage/fat/ShortName.h"
#include "tests/storage/StorageTestSupport.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;

// Copies the first bytes of `eleven` into the short-name array, one per slot, so the string must
// be at least as long as the array; the escapes such as "\xE5" pass through as raw bytes.
ShortNameBytes Name(std::string_view eleven) {
  ShortNameBytes name{};
  for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<std::uint8_t>(eleven[i]);
  return name;
}

// Turns the stored bytes back into text, so that a failing expectation prints the 11 bytes as they
// would lie in the entry.
std::string Show(const ShortNameBytes& name) { return std::string(name.begin(), name.end()); }

struct ShortNameCase {
  std::u16string longName;
  std::string shortName;  // the 11 stored bytes
  std::uint8_t caseFlags;
  bool needsLongName;
};

// The predicate calls every short name free, so each "~1" below comes from the name itself and not
// from a collision.
TEST(FatShortName, ChoosesTheNameWindowsWould) {
  const ShortNameCase cases[] = {
      {u"README.TXT", "README  TXT", 0, false},
      {u"readme.txt", "README  TXT", kCaseLowerBase | kCaseLowerExtension, false},
      {u"readme.TXT", "README  TXT", kCaseLowerBase, false},
      {u"NOEXT", "NOEXT      ", 0, false},
      {u"x1_$~!.a", "X1_$~!  A  ", kCaseLowerBase | kCaseLowerExtension, false},
      {u"ReadMe.txt", "README  TXT", 0, true},        // mixed case: a long name, no tail needed
      {u"Long File Name.text", "LONGFI~1TEX", 0, true},
      {u"a+b=c;d[1].txt", "A_B_C_~1TXT", 0, true},
      {u".bashrc", "BASHRC~1   ", 0, true},
      {u"x.y.z.tar.gz", "XYZTAR~1GZ ", 0, true},
      {u"a b.txt", "AB~1    TXT", 0, true},
      {u"\u65E5\u672C.txt", "__~1    TXT", 0, true},  // outside the code page
      {u"Gr\u00FC\u00DFe.txt", "GR\xDC\xDF" "E   TXT", 0, true},
      {u"\u00C9T\u00C9.DOC", "\xC9T\xC9     DOC", 0, false},  // upper case in the code page
      {u"ABCDEFGHI", "ABCDEF~1   ", 0, true},
      {u"abc.defg", "ABC~1   DEF", 0, true},
  };
  for (const ShortNameCase& c : cases) {
    auto choice = ChooseShortName(c.longName, [](const ShortNameBytes&) { return false; });
    ASSERT_TRUE(IsOk(choice));
    EXPECT_EQ(Show(choice->name), c.shortName) << Show(choice->name);
    EXPECT_EQ(choice->caseFlags, c.caseFlags) << c.shortName;
    EXPECT_EQ(choice->needsLongName, c.needsLongName) << c.shortName;
  }
}

TEST(FatShortName, NumericTailsSkipNamesInUse) {
  std::set<ShortNameBytes> taken = {Name("LONGFI~1TEX")};
  auto isTaken = [&taken](const ShortNameBytes& name) { return taken.count(name) != 0; };
  EXPECT_EQ(Show(ChooseShortName(u"Long File Name.text", isTaken)->name), "LONGFI~2TEX");
  // With ~1 and ~2 through ~9 all taken, the next tail needs two digits, so the base is cut to
  // five characters: "LONGF" + "~10" still fills eight.
  for (int n = 2; n <= 9; ++n) taken.insert(WithNumericTail(Name("LONGFILETEX"), static_cast<std::uint32_t>(n)));
  EXPECT_EQ(Show(ChooseShortName(u"Long File Name.text", isTaken)->name), "LONGF~10TEX");
  // An exact name whose short form is taken falls back to a tail.
  taken = {Name("FOO     TXT")};
  EXPECT_EQ(Show(ChooseShortName(u"Foo.txt", isTaken)->name), "FOO~1   TXT");
  // The tail always fits the eight base bytes and cuts the base to make room: "~12345" is six
  // bytes and leaves "AB"; "~123456" is seven and leaves one, so "AB" becomes "A". The extension
  // bytes are untouched.
  EXPECT_EQ(Show(WithNumericTail(Name("AB         "), 12345)), "AB~12345   ");
  EXPECT_EQ(Show(WithNumericTail(Name("AB         "), 123456)), "A~123456   ");
  EXPECT_EQ(Show(WithNumericTail(Name("ABCDEFGHTXT"), 999999)), "A~999999TXT");
}

TEST(FatShortName, ReadsAsNameDotExtensionWithItsCaseFlags) {
  EXPECT_EQ(ShortNameText(Name("README  TXT"), 0), u"README.TXT");
  // The two case flags act separately: one lowers the base and one lowers the extension, as the
  // next line shows.
  EXPECT_EQ(ShortNameText(Name("README  TXT"), kCaseLowerBase | kCaseLowerExtension), u"readme.txt");
  EXPECT_EQ(ShortNameText(Name("README  TXT"), kCaseLowerExtension), u"README.txt");
  EXPECT_EQ(ShortNameText(Name("NOEXT      "), 0), u"NOEXT");
  EXPECT_EQ(ShortNameText(Name("\x80" "URO    TXT"), 0), u"\u20ACURO.TXT");  // Windows-1252
  // Folding upper-cases the stored bytes, so short names differing only in case compare equal.
  EXPECT_EQ(FoldShortName(Name("ab~1    txt")), Name("AB~1    TXT"));
}

TEST(FatLongName, ValidatesNamesForNewEntries) {
  for (std::u16string_view good : {u"a", u"Long name with spaces.txt", u" leading blank", u"x.y.z", u"\u65E5\u672C",
                                   u"a+b,c;d=e[f]"}) {
    EXPECT_TRUE(IsOk(ValidateName(good))) << platform::Utf16ToUtf8(good);
  }
  for (std::u16string_view bad : {u"", u".", u"..", u"trailing.", u"trailing ", u"a/b", u"a\\b", u"a:b", u"a*b",
                                  u"a?b", u"a\"b", u"a<b", u"a>b", u"a|b", u"tab\there"}) {
    EXPECT_EQ(ErrorOf(ValidateName(bad)), StorageError::InvalidName) << platform::Utf16ToUtf8(bad);
  }
  // The limit is 255 units: one more gives NameTooLong, an error distinct from InvalidName.
  EXPECT_TRUE(IsOk(ValidateName(std::u16string(255, u'x'))));
  EXPECT_EQ(ErrorOf(ValidateName(std::u16string(256, u'x'))), StorageError::NameTooLong);
}

TEST(FatLongName, SplitsIntoPiecesAndCollectsThemBack) {
  const std::u16string exact13 = u"thirteen char";
  // 0x73 is the checksum of "README  TXT" (see ChecksumsAndTheE5Escape). Thirteen characters fill
  // exactly one piece, whose ordinal 0x41 is sequence 1 with the 0x40 bit marking the last piece.
  auto pieces = MakeLongEntries(exact13, 0x73);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].ordinal, 0x41);
  EXPECT_EQ(pieces[0].chars[12], u'r');  // no terminator when the piece is full

  const std::u16string name = u"A name of twenty-nine letters";
  // 0xCF is the checksum of "LONGFI~1TEX". The 29 characters split 13 + 13 + 3, and the pieces
  // come out last first: 0x43, 0x02, 0x01. The three-character piece ends with a terminator at
  // index 3 and padding from index 4.
  pieces = MakeLongEntries(name, 0xCF);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].ordinal, 0x43);
  EXPECT_EQ(pieces[1].ordinal, 0x02);
  EXPECT_EQ(pieces[2].ordinal, 0x01);
  EXPECT_EQ(pieces[0].chars[3], u'\0');
  EXPECT_EQ(pieces[0].chars[4], kLongNamePadding);

  LongNameCollector collector;
  for (const LongEntry& piece : pieces) collector.Add(piece);
  EXPECT_EQ(collector.Take(0xCF), name);
  // A wrong checksum, a missing piece, pieces out of order: the short name stands alone.
  for (const LongEntry& piece : pieces) collector.Add(piece);
  // The checksum must match the short entry the pieces belong to; 0xCE instead of 0xCF rejects the
  // whole name.
  EXPECT_FALSE(collector.Take(0xCE));
  collector.Add(pieces[0]);
  collector.Add(pieces[2]);
  EXPECT_FALSE(collector.Take(0xCF));
  // Without the piece that carries the 0x40 bit first, no name begins.
  collector.Add(pieces[1]);
  collector.Add(pieces[2]);
  EXPECT_FALSE(collector.Take(0xCF));
  LongEntry hostile = pieces[1];
  hostile.ordinal = 0x1F;  // no such ordinal may follow
  collector.Add(pieces[0]);
  collector.Add(hostile);
  EXPECT_FALSE(collector.Take(0xCF));
  hostile.ordinal = 0x40 | 0x1F;  // nor start a name
  collector.Add(hostile);
  EXPECT_FALSE(collector.Take(0xCF));
}

// The E5 case matters because a first byte of 0xE5 marks a deleted entry: it is stored as the
// escape byte, and decoding gives 0xE5 back. Bytes 20 and 26 hold the low bytes of the high and
// low halves of the first cluster (0x0012 and 0xABCD).
TEST(FatDirectoryEntry, ChecksumsAndTheE5Escape) {
  EXPECT_EQ(ShortNameChecksum(Name("README  TXT")), 0x73);
  EXPECT_EQ(ShortNameChecksum(Name("LONGFI~1TEX")), 0xCF);

  ShortEntry entry;
  entry.name = Name("\xE5" "BC     TXT");
  entry.attributes = kAttrArchive;
  entry.firstCluster = 0x0012ABCD;
  entry.size = 0xFEDCBA98;
  entry.writeDate = 0x3C21;
  RawEntry raw{};
  EncodeShortEntry(entry, raw);
  EXPECT_EQ(raw[0], std::byte{kEntryE5Escape});
  EXPECT_EQ(raw[20], std::byte{0x12});
  EXPECT_EQ(raw[26], std::byte{0xCD});
  const ShortEntry back = DecodeShortEntry(raw);
  EXPECT_EQ(back.name, entry.name);
  EXPECT_EQ(back.firstCluster, entry.firstCluster);
  EXPECT_EQ(back.size, entry.size);
  EXPECT_EQ(back.writeDate, entry.writeDate);
  // The checksum treats a leading 0xE5 and its stored escape alike, so long names still match an
  // escaped entry.
  EXPECT_EQ(ShortNameChecksum(entry.name), ShortNameChecksum(Name("\x05" "BC     TXT")));
}

TEST(FatTime, EncodesDecodesAndClamps) {
  const DateTime when{2007, 6, 15, 13, 45, 31, 250};
  const FatTimestamp stamp = EncodeFatTime(when);
  // The year counts from 1980: 2007 gives 27. Seconds are kept in two-second units, so 31 s
  // becomes 15. The hundredths hold the odd second plus 250 ms: 100 + 25 = 125.
  EXPECT_EQ(stamp.date, (27 << 9) | (6 << 5) | 15);
  EXPECT_EQ(stamp.time, (13 << 11) | (45 << 5) | 15);
  EXPECT_EQ(stamp.hundredths, 125);
  EXPECT_EQ(DecodeFatTime(stamp.date, stamp.time, stamp.hundredths), when);
  EXPECT_EQ(DecodeFatTime(stamp.date, stamp.time), (DateTime{2007, 6, 15, 13, 45, 30, 0}));

  // Years before 1980 clamp to 1980-01-01, and years past 2107, the largest a 7-bit field can
  // hold, clamp to 2107.
  EXPECT_EQ(EncodeFatTime(DateTime{1970, 1, 1, 0, 0, 0, 0}).date, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(DecodeFatTime(EncodeFatTime(DateTime{2200, 5, 5, 5, 5, 5, 5}).date).year, 2107);
  EXPECT_EQ(DecodeFatTime(0), DateTime{});
  // All-ones fields decode clamped to the largest valid values, not to the raw bits (month 15,
  // hour 31, minute 63).
  const DateTime garbage = DecodeFatTime(0xFFFF, 0xFFFF, 0xFF);
  EXPECT_EQ(garbage.month, 12);
  EXPECT_EQ(garbage.day, 31);
  EXPECT_EQ(garbage.hour, 23);
  EXPECT_EQ(garbage.minute, 59);
  EXPECT_EQ(garbage.second, 59);
}

}  // namespace
}  // namespace storage_test
