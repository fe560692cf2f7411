/*
 * Expands a printf-style format against typed arguments. PFFormatArgs walks the text, copies
 * literal runs, parses each directive into a Directive and has render turn it and the chosen
 * argument into text. Numeric conversions go on to snprintf through cformat; the others build a
 * string first and then fill it up to the width with pad. Arguments hold views of and pointers to
 * the caller's data, which must stay alive until the call returns.
 */
#include "platform/foundation/PFFormat.h"

#include <cstdio>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

namespace {

struct Directive {
  bool isPrivate = false;
  bool leftAlign = false, zeroPad = false, plus = false, space = false, alternate = false;
  int width = -1;
  int precision = -1;
  // Parsed so that the conversion after it is found, but it has no effect on the output: integers
  // are widened to long long when the argument is built.
  std::string length;  // "", "h", "hh", "l", "ll", "z", "j", "t", "q", "L"
  char conversion = 0;
};

std::string describeObjectArg(const PFFormatArg& a) {
  switch (a.kind()) {
    case PFFormatArg::Kind::None: return "(null)";
    case PFFormatArg::Kind::Signed: return std::to_string(a.asSigned());
    case PFFormatArg::Kind::Unsigned: return std::to_string(a.asUnsigned());
    case PFFormatArg::Kind::Real: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%g", a.asReal());
      return buf;
    }
    case PFFormatArg::Kind::String: return std::string(a.asString());
    case PFFormatArg::Kind::Object: return static_cast<const PFObject*>(a.asPointer())->description();
    case PFFormatArg::Kind::Value: {
      const auto* v = static_cast<const PFValue*>(a.asPointer());
      if (auto* s = v->stringValue()) return *s;
      return v->description();
    }
    case PFFormatArg::Kind::Error: return static_cast<const PFError*>(a.asPointer())->description();
    case PFFormatArg::Kind::Char: return std::string(1, static_cast<char>(a.asSigned()));
    case PFFormatArg::Kind::Pointer: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%p", a.asPointer());
      return buf;
    }
  }
  return "(null)";
}

std::string pad(std::string text, const Directive& d) {
  // Width counts bytes, so a two-byte UTF-8 letter counts as two. "abc" at width 5 gets two blanks
  // in front, or behind it with '-'; longer text is not cut.
  if (d.width > 0 && static_cast<int>(text.size()) < d.width) {
    const std::size_t fill = d.width - text.size();
    if (d.leftAlign) text.append(fill, ' ');
    else text.insert(0, fill, ' ');
  }
  return text;
}

// printf for one numeric directive, with the flags rebuilt from what we parsed.
template <class T>
std::string cformat(const Directive& d, const char* lengthModifier, char conversion, T value) {
  // Rebuilding the spec keeps the caller's text out of snprintf's format. T must agree with the
  // modifier and conversion: render passes long long types with "ll" and double with none.
  // "%08.2f" comes out the same and turns 3.14159 into "00003.14".
  std::string spec = "%";
  if (d.leftAlign) spec += '-';
  if (d.zeroPad) spec += '0';
  if (d.plus) spec += '+';
  if (d.space) spec += ' ';
  if (d.alternate) spec += '#';
  if (d.width >= 0) spec += std::to_string(d.width);
  if (d.precision >= 0) spec += "." + std::to_string(d.precision);
  spec += lengthModifier;
  spec += conversion;
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
  if (n < 0) return "<?>";
  // n is the full length needed, without the NUL. A short number at width 600 gives n = 600, which
  // does not fit in 512, so a second pass prints into 601 bytes and the NUL is cut off again.
  if (static_cast<std::size_t>(n) >= sizeof buf) {
    std::string big(n + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(n);
    return big;
  }
  return std::string(buf, n);
}

std::string mismatch(char conversion) { return std::string("<?%") + conversion + ">"; }

std::string render(const Directive& d, const PFFormatArg* arg, const PFFormatOptions& options) {
  // Order matters: the null test comes before each use of `arg`, and redaction before the type
  // check, so a private argument of the wrong type also shows as "<private>".
  if (!arg) return std::string("<missing %") + d.conversion + ">";
  if (d.isPrivate && options.redactPrivate) return pad("<private>", d);
  using K = PFFormatArg::Kind;
  const K k = arg->kind();
  switch (d.conversion) {
    case '@': return pad(describeObjectArg(*arg), d);
    case 'd':
    case 'i': {
      long long v;
      if (k == K::Signed || k == K::Char) v = arg->asSigned();
      else if (k == K::Unsigned) v = static_cast<long long>(arg->asUnsigned());
      else return mismatch(d.conversion);
      return cformat(d, "ll", 'd', v);
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      unsigned long long v;
      if (k == K::Unsigned) v = arg->asUnsigned();
      else if (k == K::Signed || k == K::Char) v = static_cast<unsigned long long>(arg->asSigned());
      else return mismatch(d.conversion);
      return cformat(d, "ll", d.conversion, v);
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a': {
      double v;
      if (k == K::Real) v = arg->asReal();
      else if (k == K::Signed) v = static_cast<double>(arg->asSigned());
      else if (k == K::Unsigned) v = static_cast<double>(arg->asUnsigned());
      else return mismatch(d.conversion);
      return cformat(d, "", d.conversion, v);
    }
    case 's': {
      if (k == K::String) {
        std::string s(arg->asString());
        // Precision caps the text in bytes: "%.3s" prints "abcdef" as "abc". Padding comes after
        // the cut, so the width applies to the shortened text.
        if (d.precision >= 0 && static_cast<std::size_t>(d.precision) < s.size()) s.resize(d.precision);
        return pad(s, d);
      }
      if (k == K::None) return pad("(null)", d);
      return mismatch('s');
    }
    case 'c': {
      if (k == K::Char || k == K::Signed || k == K::Unsigned) return pad(std::string(1, static_cast<char>(arg->asSigned())), d);
      return mismatch('c');
    }
    // Wrapping the pointer as const void* gives Kind::Pointer, so an object prints its address and
    // not its description.
    case 'p': return pad(describeObjectArg(PFFormatArg(arg->asPointer())), d);
  }
  return mismatch(d.conversion);
}

}  // namespace

std::string PFDescribeArg(const PFFormatArg& arg) { return describeObjectArg(arg); }

std::string PFFormatArgs(std::string_view format, std::initializer_list<PFFormatArg> argList, PFFormatOptions options) {
  const std::vector<PFFormatArg> args(argList);
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  std::size_t nextArg = 0;
  std::size_t i = 0;
  const std::size_t n = format.size();
  while (i < n) {
    const char c = format[i];
    if (c != '%') {
      // Copy the run of literal text up to the next directive at once.
      std::size_t j = format.find('%', i);
      if (j == std::string_view::npos) j = n;
      out.append(format.substr(i, j - i));
      i = j;
      continue;
    }
    const std::size_t start = i++;
    if (i < n && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Directive d;
    // Positional index "N$".
    std::size_t position = 0;
    {
      std::size_t j = i;
      std::size_t value = 0;
      while (j < n && format[j] >= '0' && format[j] <= '9') value = value * 10 + (format[j++] - '0');
      // Digits count as an index only with a '$' after them. For "%08d" the scan stops at 'd', i
      // stays put, and the same digits are read again below as flag and width.
      if (j > i && j < n && format[j] == '$' && value > 0) {
        position = value;
        i = j + 1;
      }
    }
    // Privacy "{public}" / "{private}" (other annotations are ignored).
    if (i < n && format[i] == '{') {
      const std::size_t close = format.find('}', i);
      if (close == std::string_view::npos) {
        out.append(format.substr(start));
        break;
      }
      const std::string_view annotation = format.substr(i + 1, close - i - 1);
      if (annotation.find("private") != std::string_view::npos) d.isPrivate = true;
      i = close + 1;
    }
    for (; i < n; ++i) {
      const char f = format[i];
      if (f == '-') d.leftAlign = true;
      else if (f == '0') d.zeroPad = true;
      else if (f == '+') d.plus = true;
      else if (f == ' ') d.space = true;
      else if (f == '#') d.alternate = true;
      else break;
    }
    // A leading 0 was already taken as a flag. The loop takes no more digits once the width is
    // 10000 or more, so it ends at 99999 at most and can't overflow int.
    if (i < n && format[i] >= '1' && format[i] <= '9') {
      d.width = 0;
      while (i < n && format[i] >= '0' && format[i] <= '9' && d.width < 10000) d.width = d.width * 10 + (format[i++] - '0');
    }
    if (i < n && format[i] == '.') {
      ++i;
      d.precision = 0;
      while (i < n && format[i] >= '0' && format[i] <= '9' && d.precision < 10000)
        d.precision = d.precision * 10 + (format[i++] - '0');
    }
    while (i < n && (format[i] == 'h' || format[i] == 'l' || format[i] == 'z' || format[i] == 'j' ||
                     format[i] == 't' || format[i] == 'q' || format[i] == 'L'))
      d.length += format[i++];
    if (i >= n) {
      // A directive cut off by the end of the text is shown as it stands.
      out.append(format.substr(start));
      break;
    }
    d.conversion = format[i++];
    // A position leaves nextArg alone: in "%2$@ %@" the second directive takes the first argument.
    // An index past the end gives a null `arg`, which render reports as missing.
    const std::size_t index = position ? position - 1 : nextArg++;
    const PFFormatArg* arg = index < args.size() ? &args[index] : nullptr;
    static const std::string_view known = "@diuxXofFeEgGascp";
    // The argument was already counted above, so "%y %d" with 1 and 2 gives "%y 2".
    if (known.find(d.conversion) == std::string_view::npos) {
      out.append(format.substr(start, i - start));
      continue;
    }
    out += render(d, arg, options);
  }
  return out;
}
