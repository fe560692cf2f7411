#pragma once
// Members of a provider by student identifier. A snapshot taken on the first
// lookup: members the provider gains or loses later are not seen. When
// several members share a student, the provider's last one wins.

#include <map>
#include <memory>
#include <string>

#include "MentorixKit/client/MXKClassMemberProviding.h"
#include "platform/foundation/PFObject.h"

class MXKClassMemberLookupTable : public PFObject {
 public:
  explicit MXKClassMemberLookupTable(std::shared_ptr<MXKClassMemberProviding> provider);

  const std::shared_ptr<MXKClassMemberProviding>& classMemberProvider() const { return provider_; }
  MXKClassMemberRef classMemberForStudentIdentifier(const std::string& studentIdentifier);

 private:
  std::shared_ptr<MXKClassMemberProviding> provider_;
  std::optional<std::map<std::string, MXKClassMemberRef>> membersByStudentIdentifier_;
};
