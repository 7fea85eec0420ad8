// The model run's names: short and long (up to 255 UTF-16 units), accented, Greek, Cyrillic,
// CJK, Korean and emoji (surrogate pairs), reused to collide, varied only in case, and a few
// the file system must refuse.
#include "platform/core/Text.h"
#include "tests/storage/ModelSupport.h"

namespace storage_test::model {
namespace {

constexpr std::size_t kLongest = 255;
constexpr std::size_t kRecentNames = 50;

const std::u16string kWords[] = {
    u"a", u"Report", u"data", u"README", u"notes", u"x y", u"v1.2", u"e", u"Photos",
    u"\u00DCbersicht",                       // Übersicht
    u"caf\u00E9",                            // café
    u"na\u00EFve fa\u00E7ade",               // naïve façade
    u"\u00C4rger",                           // Ärger
    u"\u0152uvre",                           // Œuvre
    u"\u0141\u00F3d\u017A",                  // Łódź
    u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC",  // Ελληνικά
    u"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430",  // Кириллица
    u"\u65E5\u672C\u8A9E",                   // 日本語
    u"\u4E2D\u6587\u6587\u4EF6",             // 中文文件
    u"\uD55C\uAD6D\uC5B4",                   // 한국어
    u"\U0001F600",                           // a face, as a surrogate pair
    u"\U0001F4C1 folder",
    u"\U0001F680 launch",
};
// Whole names, some exactly 8.3 and some sharing 8.3 bases.
const std::u16string kWhole[] = {
    u"A.TXT", u"a.txt", u"readme", u"README.txt", u"NAME12345678.ABCD", u".hidden", u"v1.2.3.tar",
    u"Long File Name One.text", u"long file name one.TEXT", u"Long File Name Two.text", u"photos 2007", u"DATA", u"e",
    u"a+b=c.dat", u"\u00DCmlaut \u00E4.txt", u"\u00FCMLAUT \u00C4.TXT",
};
const std::u16string kJoiners[] = {u" ", u".", u"-", u"_", u""};
const std::u16string kExtensions[] = {u".txt", u".bin", u".\u00E9t\u00E9", u".\U0001F600", u""};

// FAT refuses a trailing dot or blank; such a name gets one more letter.
std::u16string Sanitized(std::u16string name) {
  if (name.empty() || name.back() == u'.' || name.back() == u' ') name.push_back(u'z');
  return name;
}

}  // namespace

NameGenerator::NameGenerator(std::mt19937& random, bool caseVariants, bool invalidNames)
    : random_(random), caseVariants_(caseVariants), invalidNames_(invalidNames) {}

std::u16string NameGenerator::Long() {
  const std::size_t length = 100 + Pick(kLongest - 100 + 1);
  std::u16string name;
  while (name.size() < length) {
    name += kWords[Pick(std::size(kWords))];
    name += kJoiners[Pick(std::size(kJoiners))];
  }
  name.resize(length);
  // Never half a surrogate pair at the end.
  if (name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
  name = Sanitized(std::move(name));
  if (name.size() > kLongest) name.erase(0, name.size() - kLongest);
  if (name.front() >= 0xDC00 && name.front() <= 0xDFFF) name.front() = u'L';
  return name;
}

std::u16string NameGenerator::Fresh() {
  const std::size_t kind = Pick(100);
  if (kind < 20) return kWhole[Pick(std::size(kWhole))];
  if (kind < 35) return Long();
  std::u16string name = kWords[Pick(std::size(kWords))];
  for (std::size_t words = Pick(3); words > 0; --words) {
    name += kJoiners[Pick(std::size(kJoiners))];
    name += kWords[Pick(std::size(kWords))];
  }
  name += kExtensions[Pick(std::size(kExtensions))];
  return Sanitized(std::move(name));
}

std::u16string NameGenerator::CaseVariant(const std::u16string& name) {
  std::u16string variant = name;
  for (char16_t& c : variant) {
    if (Pick(2) == 0) continue;
    const char16_t upper = platform::FoldCase(c);
    if (upper != c) {
      c = upper;
      continue;
    }
    // An upper-case letter: its lower case is one of the fixed offsets the folding knows.
    for (int offset : {0x20, 0x50, 1, -1}) {
      const auto lower = static_cast<char16_t>(c + offset);
      if (lower != c && platform::FoldCase(lower) == c) {
        c = lower;
        break;
      }
    }
  }
  return variant;
}

GeneratedName NameGenerator::Invalid() {
  static const std::u16string kForbidden = u"\"*:<>?|\x01\x1F";
  switch (Pick(3)) {
    case 0: {
      std::u16string name = Fresh().substr(0, kLongest - 1);
      name.insert(Pick(name.size() + 1), 1, kForbidden[Pick(kForbidden.size())]);
      return {name, StorageError::InvalidName};
    }
    case 1: return {Fresh().substr(0, kLongest - 1) + (Pick(2) == 0 ? u"." : u" "), StorageError::InvalidName};
    default: return {std::u16string(kLongest + 1 + Pick(20), u'n'), StorageError::NameTooLong};
  }
}

GeneratedName NameGenerator::Next() {
  const std::size_t kind = Pick(100);
  if (invalidNames_ && kind < 4) return Invalid();
  std::u16string name;
  if (kind < 30 && !recent_.empty()) {
    const std::u16string& old = recent_[Pick(recent_.size())];
    name = caseVariants_ && Pick(2) == 0 ? CaseVariant(old) : old;
  } else {
    name = Fresh();
  }
  if (!caseVariants_) name = spelling_.try_emplace(platform::FoldCase(name), name).first->second;
  recent_.push_back(name);
  if (recent_.size() > kRecentNames) recent_.erase(recent_.begin());
  return {name, std::nullopt};
}

}  // namespace storage_test::model
