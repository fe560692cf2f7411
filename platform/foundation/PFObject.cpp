/*
 * Gives objects a readable class name, a description, attached values and equality across null
 * pointers, and keeps the process-wide table that maps class names to superclasses and decoding
 * factories. The two halves meet in names: className demangles the dynamic type and isKindOfClass
 * looks that string up in the registry, so a class must be registered under exactly the demangled
 * spelling for its ancestors to be found. Registrations write the table under an exclusive lock,
 * and lookups share it. Attached values of all objects go through one separate mutex.
 */
#include "platform/foundation/PFObject.h"

#include <cxxabi.h>

#include <algorithm>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

#include "platform/foundation/PFAssert.h"

std::string PFDemangle(const char* mangled) {
  int status = 0;
  char* text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string result = (status == 0 && text) ? text : mangled;
  std::free(text);
  return result;
}

void PFObject::failSharedAs(const std::type_info& wanted) const {
  PFFatal(PFFormat("sharedAs<%@> on an object of class %@", PFDemangle(wanted.name()), className()));
}

std::string PFObject::className() const {
  // Demangling is slow; names are cached per dynamic type.
  static std::shared_mutex mutex;
  static std::unordered_map<std::type_index, std::string> cache;
  const std::type_index type(typeid(*this));
  {
    std::shared_lock lock(mutex);
    auto it = cache.find(type);
    if (it != cache.end()) return it->second;
  }
  std::string name = PFDemangle(type.name());
  std::unique_lock lock(mutex);
  // Two threads may both miss and demangle the same type; emplace keeps whichever entry came
  // first, and both return that one.
  return cache.emplace(type, std::move(name)).first->second;
}

namespace {
using Associations = std::vector<std::pair<const void*, std::shared_ptr<void>>>;
std::mutex& associationsMutex() {
  static std::mutex* m = new std::mutex;  // never destroyed: objects may die during exit
  return *m;
}
}  // namespace

void PFObject::setAssociatedObject(const void* key, std::shared_ptr<void> value) const {
  std::shared_ptr<void> old;  // released after the lock: its destructor may use associations too
  {
    std::lock_guard lock(associationsMutex());
    if (!associations_) {
      if (!value) return;
      associations_ = std::make_shared<Associations>();
    }
    auto& list = *static_cast<Associations*>(associations_.get());
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == key; });
    if (it != list.end()) {
      // Moving the old value out leaves the slot empty, so neither the assignment nor the erase
      // below runs a destructor while the non-recursive mutex is held.
      old = std::move(it->second);
      if (value) it->second = std::move(value);
      else list.erase(it);
    } else if (value) {
      list.emplace_back(key, std::move(value));
    }
  }
}

std::shared_ptr<void> PFObject::associatedObject(const void* key) const {
  std::lock_guard lock(associationsMutex());
  if (!associations_) return nullptr;
  for (const auto& [k, v] : *static_cast<const Associations*>(associations_.get()))
    if (k == key) return v;
  return nullptr;
}

std::string PFObject::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<" + className() + ": " + address + ">";
}

void PFObject::encodeWithCoder(PFCoder&) const {
  PFFatal(PFFormat("%@ is an abstract method", "encodeWithCoder"));
}

bool PFObject::isKindOfClass(const std::string& name) const {
  return PFClassRegistry::shared().isSubclass(className(), name);
}

bool PFObjectsEqual(const PFObject* a, const PFObject* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->isEqual(*b);
}

struct PFClassRegistry::Impl {
  mutable std::shared_mutex mutex;
  std::unordered_map<std::string, Entry> entries;
};

PFClassRegistry& PFClassRegistry::shared() {
  static PFClassRegistry registry;
  return registry;
}

PFClassRegistry::Impl& PFClassRegistry::impl() const {
  // Never destroyed: objects are still coded by class name while the
  // process's statics go at exit.
  static auto* instance = new Impl();
  return *instance;
}

void PFClassRegistry::registerClass(const std::string& name, const std::string& superclassName, Factory factory) {
  auto& i = impl();
  std::unique_lock lock(i.mutex);
  // A class registered as its own superclass is a root; the empty name stored here is what ends
  // the walks in classChain and isSubclass.
  std::string super = (superclassName == name) ? std::string() : superclassName;
  i.entries[name] = Entry{name, super, std::move(factory)};
}

const PFClassRegistry::Entry* PFClassRegistry::entryForName(const std::string& name) const {
  auto& i = impl();
  std::shared_lock lock(i.mutex);
  auto it = i.entries.find(name);
  return it == i.entries.end() ? nullptr : &it->second;
}

std::vector<std::string> PFClassRegistry::classChain(const std::string& name) const {
  auto& i = impl();
  std::shared_lock lock(i.mutex);
  std::vector<std::string> chain;
  std::string current = name;
  // The bound guards against a registration cycle made by mistake.
  for (int depth = 0; !current.empty() && depth < 64; ++depth) {
    chain.push_back(current);
    auto it = i.entries.find(current);
    // The name was already pushed, so an unregistered class yields a chain of just itself, and an
    // unregistered superclass still appears as the last link.
    if (it == i.entries.end()) break;
    current = it->second.superclassName;
  }
  return chain;
}

// The chain walked in place: a decoder asks this of every object it reads.
bool PFClassRegistry::isSubclass(const std::string& name, const std::string& ancestor) const {
  auto& i = impl();
  std::shared_lock lock(i.mutex);
  // Points into the caller's string and then into the table's own entries, which is why the shared
  // lock has to last for the whole walk.
  const std::string* current = &name;
  for (int depth = 0; !current->empty() && depth < 64; ++depth) {
    // Compared before the lookup, so a name counts as its own subclass even when unregistered:
    // with an empty table "A" against "A" is true and "A" against "B" is false.
    if (*current == ancestor) return true;
    auto it = i.entries.find(*current);
    if (it == i.entries.end()) return false;
    current = &it->second.superclassName;
  }
  return false;
}
