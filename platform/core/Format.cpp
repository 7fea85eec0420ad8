/*
 * FormatList walks the format once, copying plain text and parsing each percent sign into a
 * Conversion of flags, width, precision and type. Numbers are printed by snprintf with a narrow
 * spec rebuilt from that Conversion and widened to UTF-16, while %c and %s are truncated and
 * padded here. Each conversion consumes the next argument whether or not it prints, so later
 * arguments keep their positions.
 */
#include "platform/core/Format.h"

#include <cstdio>
#include <vector>

#include "platform/core/Text.h"

namespace platform {
namespace {

struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  char type = 0;
};

// With flags -, width 5, precision 1 and type f the spec is %-5.1f; integers get the ll modifier
// in front of the type.
std::string NarrowSpec(const Conversion& c, const char* lengthModifier) {
  std::string spec = "%" + c.flags;
  if (c.width >= 0) spec += std::to_string(c.width);
  if (c.precision >= 0) spec += "." + std::to_string(c.precision);
  spec += lengthModifier;
  spec += c.type;
  return spec;
}

template <typename T>
std::string PrintNumber(const std::string& spec, T value) {
  char buffer[512];
  // snprintf returns the length it needed, so output of 512 characters or more is printed a second
  // time into a buffer of exactly that length plus the terminator.
  const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
  std::vector<char> large(static_cast<std::size_t>(n) + 1);
  std::snprintf(large.data(), large.size(), spec.c_str(), value);
  return std::string(large.data(), static_cast<std::size_t>(n));
}

// Width counts UTF-16 units; only the - flag matters here, so a 0 flag still pads %s and %c with
// spaces.
std::u16string Pad(std::u16string text, const Conversion& c) {
  if (c.width < 0 || text.size() >= static_cast<std::size_t>(c.width)) return text;
  const std::size_t fill = static_cast<std::size_t>(c.width) - text.size();
  if (c.flags.find('-') != std::string::npos) return text + std::u16string(fill, u' ');
  return std::u16string(fill, u' ') + text;
}

// Returns false when the argument does not suit the conversion.
bool Convert(const Conversion& c, const FormatArg& arg, std::u16string& out) {
  const auto& v = arg.value();
  switch (c.type) {
    case 'd':
    case 'i':
      if (auto* s = std::get_if<std::int64_t>(&v)) {
        out += Utf8ToUtf16(PrintNumber(NarrowSpec(c, "ll"), static_cast<long long>(*s)));
        return true;
      }
      if (auto* u = std::get_if<std::uint64_t>(&v)) {
        out += Utf8ToUtf16(PrintNumber(NarrowSpec(c, "ll"), static_cast<long long>(*u)));
        return true;
      }
      return false;
    case 'u':
    case 'x':
    case 'X':
      if (auto* s = std::get_if<std::int64_t>(&v)) {
        // Signed values convert modulo 2^64, so -1 under %x prints ffffffffffffffff.
        out += Utf8ToUtf16(PrintNumber(NarrowSpec(c, "ll"), static_cast<unsigned long long>(*s)));
        return true;
      }
      if (auto* u = std::get_if<std::uint64_t>(&v)) {
        out += Utf8ToUtf16(PrintNumber(NarrowSpec(c, "ll"), static_cast<unsigned long long>(*u)));
        return true;
      }
      return false;
    case 'f':
    case 'e':
    case 'g':
    case 'E':
    case 'G':
      if (auto* d = std::get_if<double>(&v)) {
        out += Utf8ToUtf16(PrintNumber(NarrowSpec(c, ""), *d));
        return true;
      }
      return false;
    case 'c': {
      // The value is cut to one UTF-16 unit; precision has no effect on %c.
      char16_t ch = 0;
      if (auto* s = std::get_if<std::int64_t>(&v)) ch = static_cast<char16_t>(*s);
      else if (auto* u = std::get_if<std::uint64_t>(&v)) ch = static_cast<char16_t>(*u);
      else return false;
      out += Pad(std::u16string(1, ch), c);
      return true;
    }
    case 's':
      if (auto* t = std::get_if<std::u16string_view>(&v)) {
        std::u16string text(*t);
        // Precision truncates the text to that many UTF-16 units before padding.
        if (c.precision >= 0 && text.size() > static_cast<std::size_t>(c.precision)) {
          text.resize(static_cast<std::size_t>(c.precision));
        }
        out += Pad(std::move(text), c);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

std::u16string FormatList(std::u16string_view format, std::initializer_list<FormatArg> args) {
  std::u16string out;
  auto next = args.begin();
  std::size_t i = 0;
  while (i < format.size()) {
    const char16_t ch = format[i];
    if (ch != u'%') {
      out.push_back(ch);
      ++i;
      continue;
    }
    const std::size_t start = i++;
    if (i < format.size() && format[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    Conversion c;
    // Flags are collected in the order written and passed on unchanged into the narrow spec.
    while (i < format.size() && std::u16string_view(u"-+ 0#").find(format[i]) != std::u16string_view::npos) {
      c.flags.push_back(static_cast<char>(format[i++]));
    }
    auto readNumber = [&]() {
      int n = 0;
      // Reading stops once the value reaches 1000, so at most four digits are taken and any
      // further digit is left to be read as the type.
      while (i < format.size() && format[i] >= u'0' && format[i] <= u'9' && n < 1000) {
        n = n * 10 + (format[i++] - u'0');
      }
      return n;
    };
    if (i < format.size() && format[i] >= u'0' && format[i] <= u'9') c.width = readNumber();
    if (i < format.size() && format[i] == u'.') {
      ++i;
      c.precision = readNumber();
    }
    // Length modifiers carry no meaning here: arguments know their own width.
    while (i < format.size() && std::u16string_view(u"hlLqjzt").find(format[i]) != std::u16string_view::npos) ++i;
    // A specification cut off by the end of the format is copied as it stands and uses no
    // argument.
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    // A type outside ASCII becomes 0, which no case accepts, so the conversion prints literally.
    c.type = static_cast<char>(format[i] < 0x80 ? format[i] : 0);
    ++i;
    // An unmatched conversion prints its own text, so %5d given a string yields %5d.
    if (next == args.end() || !Convert(c, *next, out)) {
      out.append(format.substr(start, i - start));
    }
    if (next != args.end()) ++next;
  }
  return out;
}

std::u16string TrimLeft(std::u16string_view text) {
  std::size_t first = 0;
  while (first < text.size() && text[first] == u' ') ++first;
  return std::u16string(text.substr(first));
}

}  // namespace platform
