#pragma once
// A student group made by the teacher: its members in order, without
// duplicates, and a display rank. Observers of "studentIdentifiers" are
// told of every member change. Main thread.

#include "MentorixKit/catalog/MXKStudentGroup.h"

class MXKTeacherCreatedGroup : public MXKStudentGroup {
 public:
  using MXKStudentGroup::MXKStudentGroup;
  explicit MXKTeacherCreatedGroup(PFCoder& coder);

  bool isEditable() const override { return true; }
  std::vector<std::string> studentIdentifiers() const override { return members_; }
  // Nothing happens for the current members in the same order; otherwise the
  // members become the distinct entries in first-occurrence order.
  void setStudentIdentifiers(const std::vector<std::string>& identifiers);
  // Tells observers even when nothing was removed; true when one was.
  bool removeStudentsWithIdentifiers(const std::set<std::string>& identifiers) override;
  // Whether the pair's student is a member, whatever the device.
  bool includesStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifier& pair) const override;
  std::shared_ptr<MXKStudentGroup> copy() const override;

  PFValue valueForKey(std::string_view key) const override;
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::vector<std::string> members_;
};
