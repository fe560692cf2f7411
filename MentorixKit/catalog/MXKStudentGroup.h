#pragma once
// The base of student groups of a class: course, group identifier (the key
// in a catalog), name and display rank. The member operations belong to the
// concrete groups; on the base they are abstract. An archive of exactly this
// class is read as a teacher-created group (see MXKTeacherCreatedGroup).

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

class MXKStudentDevicePairIdentifier;

class MXKStudentGroup : public PFObject, public PFObservable {
 public:
  // A fresh identifier: the upper-case text of a new UUID.
  explicit MXKStudentGroup(FWFControlGroupIdentifierRef courseIdentifier);
  MXKStudentGroup(std::string groupIdentifier, FWFControlGroupIdentifierRef courseIdentifier);
  explicit MXKStudentGroup(PFCoder& coder);

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const std::string& groupIdentifier() const { return groupIdentifier_; }
  const std::optional<std::string>& groupName() const { return groupName_; }
  void setGroupName(std::optional<std::string> name) { groupName_ = std::move(name); }
  const PFValue& displayRank() const { return displayRank_; }
  void setDisplayRank(PFValue rank) { displayRank_ = std::move(rank); }
  const std::optional<std::string>& catalogName() const { return catalogName_; }
  void setCatalogName(std::optional<std::string> name) { catalogName_ = std::move(name); }
  bool isValid() const { return valid_; }
  void setValid(bool valid) { valid_ = valid; }

  virtual bool isEditable() const { return false; }
  virtual std::vector<std::string> studentIdentifiers() const;
  virtual bool removeStudentsWithIdentifiers(const std::set<std::string>& identifiers);
  virtual bool includesStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifier& pair) const;
  virtual std::shared_ptr<MXKStudentGroup> copy() const;

  // Course, group identifier, name, the members as sets, editability and rank.
  virtual bool isDeeplyEqualToGroup(const MXKStudentGroup& other) const;

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 protected:
  // Identifier, course, name, rank and editability: what a deep comparison
  // checks besides the students.
  bool hasEqualFieldsBesidesStudents(const MXKStudentGroup& other) const;
  void copyBaseFieldsInto(MXKStudentGroup& other) const;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::string groupIdentifier_;
  std::optional<std::string> groupName_;
  PFValue displayRank_ = PFValue(0);
  std::optional<std::string> catalogName_;
  bool valid_ = true;
};

using MXKStudentGroupRef = std::shared_ptr<MXKStudentGroup>;
