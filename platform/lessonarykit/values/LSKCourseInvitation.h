#pragma once
// What a device is shown when it is invited into a class: the class's
// identifier, name and description, its mascot and colour, the teacher's
// name and picture, and the certificates the device is to trust.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"

class LSKCourseInvitation : public PFObject {
 public:
  LSKCourseInvitation() = default;
  // initWithCourseIdentifier:courseName:courseDescription:courseMascotType:
  // courseColorType:mentorixName:mentorixImageData:anchorCertificateDatas:
  LSKCourseInvitation(FWFControlGroupIdentifierRef courseIdentifier, std::optional<std::string> courseName,
                      std::optional<std::string> courseDescription, std::uint64_t courseMascotType,
                      std::int64_t courseColorType, std::optional<std::string> mentorixName,
                      std::optional<PFData> mentorixImageData, std::vector<PFData> anchorCertificateDatas);
  // The same without a teacher picture.
  LSKCourseInvitation(FWFControlGroupIdentifierRef courseIdentifier, std::optional<std::string> courseName,
                      std::optional<std::string> courseDescription, std::uint64_t courseMascotType,
                      std::int64_t courseColorType, std::optional<std::string> mentorixName,
                      std::vector<PFData> anchorCertificateDatas);
  explicit LSKCourseInvitation(PFCoder& coder);

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const std::optional<std::string>& courseName() const { return courseName_; }
  const std::optional<std::string>& courseDescription() const { return courseDescription_; }
  std::uint64_t courseMascotType() const { return courseMascotType_; }
  std::int64_t courseColorType() const { return courseColorType_; }
  const std::optional<std::string>& mentorixName() const { return mentorixName_; }
  const std::optional<PFData>& mentorixImageData() const { return mentorixImageData_; }
  // DER data of the anchor certificates; nothing when the archive had none.
  const std::optional<std::vector<PFData>>& anchorCertificateDatas() const { return anchorCertificateDatas_; }

  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::optional<std::string> courseName_;
  std::optional<std::string> courseDescription_;
  std::uint64_t courseMascotType_ = 0;
  std::int64_t courseColorType_ = 0;
  std::optional<std::string> mentorixName_;
  std::optional<PFData> mentorixImageData_;
  std::optional<std::vector<PFData>> anchorCertificateDatas_;
};
