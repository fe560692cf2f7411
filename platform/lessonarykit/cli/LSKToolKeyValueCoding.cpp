/*
 * Looks values up by key or dotted path. A path is walked one component at a time, each result
 * becoming the input of the next lookup. For an object, a process-wide table of getters, keyed by
 * class name and key, is asked first, and the object's own valueForKey only when no getter matches
 * and it is observable.
 */
#include "platform/lessonarykit/cli/LSKToolKeyValueCoding.h"

#include <map>
#include <mutex>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObservable.h"

namespace {
using Table = std::map<std::pair<std::string, std::string>, LSKToolValueGetter, std::less<>>;

// Built on first use, because registrations may run in another source file's static
// initialisation, before this file's own.
Table& table() {
  static Table entries;
  return entries;
}
std::mutex& tableMutex() {
  static std::mutex mutex;
  return mutex;
}

const LSKToolValueGetter* getterFor(const PFObject& object, std::string_view key) {
  const std::string name = object.className();
  auto chain = PFClassRegistry::shared().classChain(name);
  if (chain.empty()) chain.push_back(name);
  std::lock_guard lock(tableMutex());
  for (const auto& className : chain) {
    // The first class in the chain with a getter wins. The returned pointer outlives the lock: map
    // insertions do not move existing entries, and nothing here erases one.
    if (auto it = table().find(std::make_pair(className, std::string(key))); it != table().end()) return &it->second;
  }
  return nullptr;
}
}  // namespace

void LSKToolRegisterValueForKey(const std::string& className, const std::string& key, LSKToolValueGetter getter) {
  std::lock_guard lock(tableMutex());
  table()[{className, key}] = std::move(getter);
}

PFValue LSKToolValueForKey(const PFValue& value, std::string_view key) {
  if (key == "@count") {
    if (value.isArray() || value.isSet() || value.isDictionary()) return PFValue(static_cast<std::int64_t>(value.count()));
    if (value.isNull()) return PFValue(std::int64_t{0});
    return PFValue();
  }
  if (const auto* dictionary = value.dictionaryValue()) {
    auto it = dictionary->find(key);
    return it == dictionary->end() ? PFValue() : it->second;
  }
  if (const auto* object = value.objectValue(); object && *object) {
    if (const auto* getter = getterFor(**object, key)) return (*getter)(**object);
    if (const auto* observable = dynamic_cast<const PFObservable*>(object->get())) return observable->valueForKey(key);
  }
  return PFValue();
}

PFValue LSKToolValueForKeyPath(const PFValue& value, std::string_view keyPath) {
  // A null part way does not stop the walk: for "a.@count" on a dictionary without "a", the null
  // goes on to "@count", which answers 0.
  PFValue current = value;
  while (true) {
    const auto dot = keyPath.find('.');
    current = LSKToolValueForKey(current, keyPath.substr(0, dot));
    if (dot == std::string_view::npos) return current;
    keyPath.remove_prefix(dot + 1);
  }
}

// The identifiers every course table prints.
LSK_REGISTER_TOOL_VALUE(FWFControlGroupIdentifier, stringValue, object.stringValue());
