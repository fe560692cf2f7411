#include "MentorixKit/apps_sharing/MXKSharedLink.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(MXKSharedLink, PFObject);

PF_ROOT_FIELDS(MXKSharedLink, PF_FIELD(identifier), PF_FIELD(courseIdentifier), PF_FIELD(studentIdentifier),
               PF_FIELD(receivedDate), PF_FIELD(shortDisplayName), PF_FIELD(displayName), PF_FIELD(fileType),
               PF_FIELD_KEY("URL", URL_), PF_FIELD(previewImageURL), PF_FIELD(read), PF_FIELD(sourceBundleIdentifier))

MXKSharedLink::MXKSharedLink(PFUUID identifier, FWFControlGroupIdentifierRef courseIdentifier,
                             std::string studentIdentifier, PFDate receivedDate,
                             std::optional<std::string> shortDisplayName, std::optional<std::string> displayName,
                             std::int64_t fileType, std::optional<PFURL> URL, std::optional<PFURL> previewImageURL,
                             bool read, std::optional<std::string> sourceBundleIdentifier)
    : identifier_(std::move(identifier)),
      courseIdentifier_(std::move(courseIdentifier)),
      studentIdentifier_(std::move(studentIdentifier)),
      receivedDate_(receivedDate),
      shortDisplayName_(std::move(shortDisplayName)),
      displayName_(std::move(displayName)),
      fileType_(fileType),
      URL_(std::move(URL)),
      previewImageURL_(std::move(previewImageURL)),
      read_(read),
      sourceBundleIdentifier_(std::move(sourceBundleIdentifier)) {
  PF_PARAMETER_ASSERT(courseIdentifier_);
}

void MXKSharedLink::stealPropertiesFromSharedLink(const MXKSharedLink& other) {
  PF_ASSERT(isEqualToSharedLink(other), "Invalid parameter not satisfying: %@",
            "[self.identifier isEqual:sharedLink.identifier]");
  read_ = other.read_;
}

std::shared_ptr<MXKSharedLink> MXKSharedLink::copy() const {
  auto link = std::make_shared<MXKSharedLink>();
  link->identifier_ = identifier_;
  link->courseIdentifier_ = courseIdentifier_;
  link->studentIdentifier_ = studentIdentifier_;
  link->receivedDate_ = receivedDate_;
  link->shortDisplayName_ = shortDisplayName_;
  link->displayName_ = displayName_;
  link->fileType_ = fileType_;
  link->URL_ = URL_;
  link->previewImageURL_ = previewImageURL_;
  link->read_ = read_;
  link->sourceBundleIdentifier_ = sourceBundleIdentifier_;
  return link;
}

bool MXKSharedLink::isEqualToSharedLink(const MXKSharedLink& other) const {
  return this == &other || identifier_ == other.identifier_;
}

bool MXKSharedLink::isEqual(const PFObject& other) const {
  const auto* link = dynamic_cast<const MXKSharedLink*>(&other);
  return link && isEqualToSharedLink(*link);
}

std::size_t MXKSharedLink::hash() const {
  return identifier_ ? std::hash<std::string>()(identifier_->UUIDString()) : 0;
}

std::string MXKSharedLink::description() const { return PFFieldsDescription(*this); }
