#pragma once
// The root of every class of the object model: a name, a description,
// equality and hash (identity unless a class says otherwise), and the class
// registry that secure decoding and the daemon's request table look names up in.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

class PFCoder;

class PFObject : public std::enable_shared_from_this<PFObject> {
 public:
  PFObject() = default;
  PFObject(const PFObject&) = delete;
  PFObject& operator=(const PFObject&) = delete;
  virtual ~PFObject() = default;

  // The C++ class name, which is the system's class name ("MXKCourse").
  virtual std::string className() const;
  // The class an archive names for this object: its own unless a subclass
  // is to reach peers as its superclass (which then decodes it).
  virtual std::string classNameForCoder() const { return className(); }
  virtual std::string description() const;
  virtual bool isEqual(const PFObject& other) const { return this == &other; }
  virtual std::size_t hash() const { return std::hash<const void*>()(this); }

  // Secure coding. A codable class overrides both, registers itself with
  // PF_REGISTER_CLASS and provides a decoding constructor taking PFCoder&.
  virtual bool supportsSecureCoding() const { return false; }
  virtual void encodeWithCoder(PFCoder& coder) const;

  bool isKindOfClass(const std::string& name) const;

  // This object as a pointer of its own class T (or of a class between T and
  // PFObject), in place of a cast of shared_from_this(). Like
  // shared_from_this, sharedAs needs the object to be held by a
  // std::shared_ptr already; weakAs gives an empty pointer when it is not.
  // Debug builds check that the object is a T (a wrong T is fatal there);
  // optimised builds cast unchecked.
  template <class T>
  std::shared_ptr<T> sharedAs() {
#ifndef NDEBUG
    // An upcast always holds (and GCC warns on comparing `this` with null).
    if constexpr (!std::is_base_of_v<T, PFObject>) {
      if (dynamic_cast<T*>(this) == nullptr) failSharedAs(typeid(T));
    }
#endif
    return std::static_pointer_cast<T>(shared_from_this());
  }
  template <class T>
  std::shared_ptr<const T> sharedAs() const {
#ifndef NDEBUG
    if constexpr (!std::is_base_of_v<T, PFObject>) {
      if (dynamic_cast<const T*>(this) == nullptr) failSharedAs(typeid(T));
    }
#endif
    return std::static_pointer_cast<const T>(shared_from_this());
  }
  template <class T>
  std::weak_ptr<T> weakAs() {
    return std::static_pointer_cast<T>(weak_from_this().lock());
  }
  template <class T>
  std::weak_ptr<const T> weakAs() const {
    return std::static_pointer_cast<const T>(weak_from_this().lock());
  }

  // Values attached to this object under a key (an address owned by whoever
  // attaches them), released together with the object. An empty value
  // removes the entry. Thread-safe.
  void setAssociatedObject(const void* key, std::shared_ptr<void> value) const;
  std::shared_ptr<void> associatedObject(const void* key) const;

 private:
  [[noreturn]] void failSharedAs(const std::type_info& wanted) const;
  mutable std::shared_ptr<void> associations_;  // made on first use
};

using PFObjectRef = std::shared_ptr<PFObject>;

// Equality of two possibly-empty object pointers: both empty, or isEqual.
bool PFObjectsEqual(const PFObject* a, const PFObject* b);
inline bool PFObjectsEqual(const std::shared_ptr<const PFObject>& a, const std::shared_ptr<const PFObject>& b) {
  return PFObjectsEqual(a.get(), b.get());
}

// Demangled name of a C++ type, as className() reports it.
std::string PFDemangle(const char* mangled);
// The demangled name of T, made once: a decoder names the class it expects
// for every object it reads.
template <class T>
const std::string& PFDemangledNameOf() {
  static const std::string name = PFDemangle(typeid(T).name());
  return name;
}

class PFClassRegistry {
 public:
  // A decoding factory returns nothing when the coder's data are unusable; it
  // records the reason on the coder.
  using Factory = std::function<std::shared_ptr<PFObject>(PFCoder&)>;
  struct Entry {
    std::string name;
    std::string superclassName;  // empty for a root class
    Factory factory;             // empty for a class that cannot be decoded
  };

  static PFClassRegistry& shared();

  void registerClass(const std::string& name, const std::string& superclassName, Factory factory);
  const Entry* entryForName(const std::string& name) const;
  // True when `name` is `ancestor` or one of its registered superclass chain is.
  bool isSubclass(const std::string& name, const std::string& ancestor) const;
  // The class chain of a registered class, itself first ("MXKCourse", ..., "PFObject").
  std::vector<std::string> classChain(const std::string& name) const;

 private:
  PFClassRegistry() = default;
  struct Impl;
  Impl& impl() const;
};

namespace pf_detail {
struct ClassRegistration {
  ClassRegistration(const char* name, const char* superName, PFClassRegistry::Factory factory) {
    PFClassRegistry::shared().registerClass(name, superName, std::move(factory));
  }
};
}  // namespace pf_detail

#define PF_CONCAT_INNER(a, b) a##b
#define PF_CONCAT(a, b) PF_CONCAT_INNER(a, b)

// Registers a codable class with its superclass. Put it in the class's own
// .cpp (next to its methods, so the linker keeps it wherever the class is used).
#define PF_REGISTER_CLASS(Class, Super)                                                       \
  static ::pf_detail::ClassRegistration PF_CONCAT(pf_class_registration_, __COUNTER__)(          \
      #Class, #Super, [](PFCoder& coder) -> std::shared_ptr<PFObject> {                       \
        return std::make_shared<Class>(coder);                                                 \
      })

// Registers a class that is known by name (for subclass checks) but is never
// decoded itself, such as an abstract base.
#define PF_REGISTER_ABSTRACT_CLASS(Class, Super)                                              \
  static ::pf_detail::ClassRegistration PF_CONCAT(pf_class_registration_, __COUNTER__)(#Class, #Super, nullptr)
