/*
 * Files each value under its key's address, with the key object held beside it, so two equal but
 * distinct keys get separate entries. The listings below walk this one table in its hash order.
 */
#include "MentorixKit/core/collections/MXKPointerDictionary.h"

#include "platform/foundation/PFFormat.h"

PFObjectRef MXKPointerDictionary::objectForKeyedSubscript(const PFObject* key) const {
  auto it = table_.find(key);
  return it == table_.end() ? nullptr : it->second.second;
}

void MXKPointerDictionary::setObjectForKeyedSubscript(PFObjectRef value, const PFObjectRef& key) {
  if (!key) return;
  if (!value) {
    table_.erase(key.get());
    return;
  }
  // The pair must hold the key strongly: the table's own key is a bare address, which could be
  // reused by another object once the key was released. Storing again under a key replaces its
  // value.
  table_[key.get()] = {key, std::move(value)};
}

std::shared_ptr<MXKPointerSet> MXKPointerDictionary::keySet() const {
  auto set = std::make_shared<MXKPointerSet>();
  for (const auto& [address, entry] : table_) set->addObject(entry.first);
  return set;
}

std::vector<PFObjectRef> MXKPointerDictionary::allValues() const {
  std::vector<PFObjectRef> values;
  values.reserve(table_.size());
  for (const auto& [address, entry] : table_) values.push_back(entry.second);
  return values;
}

std::string MXKPointerDictionary::description() const {
  std::string entries = "{";
  for (const auto& [address, entry] : table_)
    entries += PFFormat("\n    %@ -> %@", entry.first->description(), entry.second->description());
  entries += table_.empty() ? "}" : "\n}";
  return PFFormat("%@ -- %@", PFObject::description(), entries);
}
