#pragma once
// The students an agenda action applies to: a smart group computed over the
// class (groupType 1, such as "ALL") or a group the teacher made (groupType 0).
// Equal (exactly this class) when type and identifier are; the name is only
// what was shown when the group was chosen.

#include <cstdint>
#include <memory>
#include <string>

#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"

class MXKAgendaActionTargetGroupDescriptor : public MXKDictionaryCodableObject {
 public:
  // All students.
  MXKAgendaActionTargetGroupDescriptor();
  MXKAgendaActionTargetGroupDescriptor(std::uint64_t groupType, std::string groupIdentifier, std::string groupName);
  // Copy initialiser: the fields and the retained dictionary.
  explicit MXKAgendaActionTargetGroupDescriptor(const MXKAgendaActionTargetGroupDescriptor& descriptor);
  explicit MXKAgendaActionTargetGroupDescriptor(PFCoder& coder);

  static std::shared_ptr<MXKAgendaActionTargetGroupDescriptor> initWithDictionary(
      const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  std::uint64_t groupType() const { return groupType_; }
  const std::string& groupIdentifier() const { return groupIdentifier_; }
  const std::string& groupName() const { return groupName_; }

  std::shared_ptr<MXKAgendaActionTargetGroupDescriptor> copy() const;

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  MXKAgendaActionTargetGroupDescriptor(PFValue::Dictionary dictionary, std::uint64_t groupType,
                                       std::string groupIdentifier, std::string groupName);

  std::uint64_t groupType_ = 1;
  std::string groupIdentifier_;
  std::string groupName_;
};

using MXKAgendaActionTargetGroupDescriptorRef = std::shared_ptr<const MXKAgendaActionTargetGroupDescriptor>;

// Dictionary and archive form of an action's target group inside its action.
MXKAgendaActionTargetGroupDescriptorRef MXKTargetGroupFromActionDictionary(const PFValue::Dictionary& dictionary);
