#pragma once
// A dictionary whose keys are compared and hashed by identity; keys and values
// are held strongly.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "MentorixKit/core/collections/MXKPointerSet.h"
#include "platform/foundation/PFObject.h"

class MXKPointerDictionary : public PFObject {
 public:
  MXKPointerDictionary() { table_.reserve(16); }

  PFObjectRef objectForKeyedSubscript(const PFObject* key) const;
  PFObjectRef objectForKeyedSubscript(const PFObjectRef& key) const { return objectForKeyedSubscript(key.get()); }
  // An empty value removes the key.
  void setObjectForKeyedSubscript(PFObjectRef value, const PFObjectRef& key);

  std::shared_ptr<MXKPointerSet> keySet() const;
  // In key-enumeration order.
  std::vector<PFObjectRef> allValues() const;
  std::size_t count() const { return table_.size(); }

  std::string description() const override;

 private:
  std::unordered_map<const PFObject*, std::pair<PFObjectRef, PFObjectRef>> table_;
};
