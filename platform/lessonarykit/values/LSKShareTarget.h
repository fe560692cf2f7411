#pragma once
// A place a share can go: a whole class ("course") or one of its groups
// ("group"), with its names, how many students it reaches and an icon. It
// travels as its dictionary form; two targets are equal when their
// dictionary forms are.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFValue.h"

class LSKShareTarget : public PFObject {
 public:
  LSKShareTarget() = default;
  // initWithDictionary: entries of the wrong kind are left out.
  explicit LSKShareTarget(const PFValue::Dictionary& dictionary);

  PFValue::Dictionary dictionaryRepresentation() const;

  // Access tokens that let a peer read the files, keyed by the index of the
  // URL. This computer has no sandbox to extend, so each token is the
  // file's path, zero-terminated, and grants nothing by itself; links that
  // are not file URLs get none.
  static PFValue::Dictionary sandboxExtensionsForFileURLs(const std::vector<PFURL>& fileURLs);

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  void setCourseIdentifier(FWFControlGroupIdentifierRef value) { courseIdentifier_ = std::move(value); }
  const std::optional<std::string>& type() const { return type_; }
  void setType(std::optional<std::string> value) { type_ = std::move(value); }
  const std::optional<std::string>& identifier() const { return identifier_; }
  void setIdentifier(std::optional<std::string> value) { identifier_ = std::move(value); }
  const std::optional<std::string>& displayName() const { return displayName_; }
  void setDisplayName(std::optional<std::string> value) { displayName_ = std::move(value); }
  const std::optional<std::string>& secondaryName() const { return secondaryName_; }
  void setSecondaryName(std::optional<std::string> value) { secondaryName_ = std::move(value); }
  bool isCourse() const { return course_; }
  void setCourse(bool value) { course_ = value; }
  bool isGroup() const { return group_; }
  void setGroup(bool value) { group_ = value; }
  bool supportsFileURLs() const { return supportsFileURLs_; }
  void setSupportsFileURLs(bool value) { supportsFileURLs_ = value; }
  const std::optional<PFData>& iconImageData() const { return iconImageData_; }
  void setIconImageData(std::optional<PFData> value) { iconImageData_ = std::move(value); }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::optional<std::string> type_;
  std::optional<std::string> identifier_;
  std::optional<std::string> displayName_;
  std::optional<std::string> secondaryName_;
  bool course_ = false;
  bool group_ = false;
  bool supportsFileURLs_ = false;
  std::optional<PFData> iconImageData_;
};
