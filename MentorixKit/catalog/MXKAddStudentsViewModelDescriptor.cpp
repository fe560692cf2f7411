/*
 * Compares, hashes and prints a descriptor by its student identifiers, in their order, and its
 * active flag.
 */
#include "MentorixKit/catalog/MXKAddStudentsViewModelDescriptor.h"

#include <functional>
#include <typeinfo>

#include "platform/foundation/PFFormat.h"

bool MXKAddStudentsViewModelDescriptor::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The exact type check makes the cast below valid and keeps equality symmetric between this
  // class and a subclass.
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKAddStudentsViewModelDescriptor&>(other);
  return studentIdentifiers_ == o.studentIdentifiers_ && active_ == o.active_;
}

std::size_t MXKAddStudentsViewModelDescriptor::hash() const {
  std::size_t h = 0;
  // Depends on order, as the vector comparison in isEqual does, so equal descriptors get equal
  // hashes.
  for (const auto& identifier : studentIdentifiers_) h = h * 31 + std::hash<std::string>{}(identifier);
  return h ^ (active_ ? 1 : 0);
}

std::string MXKAddStudentsViewModelDescriptor::description() const {
  std::string identifiers = "(";
  // The separator precedes each element but the first: two identifiers give "(a, b)", none gives
  // "()".
  for (std::size_t i = 0; i < studentIdentifiers_.size(); ++i)
    identifiers += (i ? ", " : "") + studentIdentifiers_[i];
  identifiers += ")";
  return PFFormat("<%@: %@>", className(),
                  PFFormat("%@=%@", "studentIdentifiers", identifiers) + ", " +
                      PFFormat("%@=%@", "active", active_ ? "YES" : "NO"));
}
