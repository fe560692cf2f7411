#pragma once
// The one printf-style formatter behind log lines, fatal messages and
// localized texts. Arguments are typed (no C varargs): a wrong type or a
// malformed directive yields a visible placeholder, never undefined behaviour.
//
// Directives: %@ (object, value, error, string, number), %{public}@,
// %{private}@ (and the same flags on any directive), %d %i %u %ld %lu %lld
// %llu %zu %x %X %o %f %.Nf %e %g %s %c %p %%, width and flags (-, 0, +, space),
// and positional arguments %1$@.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

class PFObject;
class PFValue;
class PFError;

class PFFormatArg {
 public:
  enum class Kind { None, Signed, Unsigned, Real, String, Object, Value, Error, Char, Pointer };

  PFFormatArg() = default;
  PFFormatArg(bool v) : kind_(Kind::Signed), i_(v ? 1 : 0) {}
  PFFormatArg(char v) : kind_(Kind::Char), i_(static_cast<unsigned char>(v)) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                          !std::is_same_v<T, char> && !std::is_same_v<T, bool>,
                                      int> = 0>
  PFFormatArg(T v) : kind_(Kind::Signed), i_(static_cast<long long>(v)) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                          !std::is_same_v<T, bool>,
                                      int> = 0>
  PFFormatArg(T v) : kind_(Kind::Unsigned), u_(static_cast<unsigned long long>(v)) {}
  template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  PFFormatArg(T v) : PFFormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
  PFFormatArg(double v) : kind_(Kind::Real), d_(v) {}
  PFFormatArg(float v) : kind_(Kind::Real), d_(v) {}
  PFFormatArg(const char* s) : kind_(s ? Kind::String : Kind::None), s_(s ? s : "") {}
  PFFormatArg(std::string_view s) : kind_(Kind::String), s_(s) {}
  PFFormatArg(const std::string& s) : kind_(Kind::String), s_(s) {}
  PFFormatArg(const PFObject* o) : kind_(o ? Kind::Object : Kind::None), p_(o) {}
  template <class T, std::enable_if_t<std::is_base_of_v<PFObject, T> && !std::is_base_of_v<PFError, T>, int> = 0>
  PFFormatArg(const std::shared_ptr<T>& o) : PFFormatArg(static_cast<const PFObject*>(o.get())) {}
  PFFormatArg(const PFValue& v) : kind_(Kind::Value), p_(&v) {}
  PFFormatArg(const PFError* e) : kind_(e ? Kind::Error : Kind::None), p_(e) {}
  PFFormatArg(const std::shared_ptr<const PFError>& e) : PFFormatArg(e.get()) {}
  PFFormatArg(const std::shared_ptr<PFError>& e) : PFFormatArg(static_cast<const PFError*>(e.get())) {}
  PFFormatArg(std::nullptr_t) : kind_(Kind::None) {}
  PFFormatArg(const void* p) : kind_(Kind::Pointer), p_(p) {}

  Kind kind() const { return kind_; }
  long long asSigned() const { return i_; }
  unsigned long long asUnsigned() const { return u_; }
  double asReal() const { return d_; }
  std::string_view asString() const { return s_; }
  const void* asPointer() const { return p_; }

 private:
  Kind kind_ = Kind::None;
  union {
    long long i_ = 0;
    unsigned long long u_;
    double d_;
  };
  std::string_view s_;
  const void* p_ = nullptr;
};

struct PFFormatOptions {
  // Log lines print "<private>" for %{private} arguments.
  bool redactPrivate = false;
};

std::string PFFormatArgs(std::string_view format, std::initializer_list<PFFormatArg> args,
                         PFFormatOptions options = {});

template <class... A>
std::string PFFormat(std::string_view format, const A&... args) {
  return PFFormatArgs(format, {PFFormatArg(args)...});
}
// Text of one argument as %@ would print it.
std::string PFDescribeArg(const PFFormatArg& arg);
