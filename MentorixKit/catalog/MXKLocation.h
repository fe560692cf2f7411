#pragma once
// A school site of the school directory. Immutable: a copy is the same
// object. Equal (same class only) by identifier and name. An archive without
// a name or identifier reads it as the empty string.

#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/vsm/LSKVSMLocation.h"

class MXKLocation : public PFObject, public LSKVSMLocation {
 public:
  MXKLocation(std::string name, std::string identifier);
  explicit MXKLocation(PFCoder& coder);
  static std::shared_ptr<MXKLocation> locationWithVSMLocation(const LSKVSMLocation& location);

  std::string name() const override { return name_; }
  std::string identifier() const override { return identifier_; }
  // { "identifier", "name" }.
  PFValue::Dictionary dictionaryValue() const;
  std::shared_ptr<const MXKLocation> copy() const { return sharedAs<const MXKLocation>(); }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::string name_;
  std::string identifier_;
};
