#pragma once
// What to observe: an object, key paths and observing options, compared by
// value (the observed objects with isEqual).

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFKeyValueChange.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKKVOObservationSpecification : public PFObject {
 public:
  MXKKVOObservationSpecification() = default;
  MXKKVOObservationSpecification(std::shared_ptr<PFObject> observedObject, std::set<std::string> keyPaths,
                                 PFKeyValueObservingOptions options);

  const std::shared_ptr<PFObject>& observedObject() const { return observedObject_; }
  const std::set<std::string>& keyPaths() const { return keyPaths_; }
  PFKeyValueObservingOptions options() const { return options_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

  // One registration per key path on the observed object (none when it is
  // missing or not observable); releasing the tokens removes them.
  std::vector<PFCancelableRef> registerObserver(const PFObservable::Observer& observer) const;

 private:
  std::shared_ptr<PFObject> observedObject_;
  std::set<std::string> keyPaths_;
  PFKeyValueObservingOptions options_ = 0;
};
