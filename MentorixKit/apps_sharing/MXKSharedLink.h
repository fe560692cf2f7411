#pragma once
// One item a student shared with the teacher: a web link or a file. The
// same keyed form is what the inbox stores and what the shared-link
// requests and results carry. Equal (this class or a subclass) by identifier
// alone, so an updated link is recognised as the same item.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUUID.h"

enum MXKSharedLinkFileType : std::int64_t {
  MXKSharedLinkFileTypeURL = 0,
  MXKSharedLinkFileTypeFile = 1,
};

class MXKSharedLink : public PFObject {
  MXK_PAYLOAD_PROPERTY(std::optional<PFUUID>, identifier, Identifier)
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, studentIdentifier, StudentIdentifier)
  MXK_PAYLOAD_PROPERTY(std::optional<PFDate>, receivedDate, ReceivedDate)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, shortDisplayName, ShortDisplayName)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, displayName, DisplayName)
  MXK_PAYLOAD_PROPERTY(std::int64_t, fileType, FileType)
  MXK_PAYLOAD_PROPERTY(std::optional<PFURL>, URL, URL)
  MXK_PAYLOAD_PROPERTY(std::optional<PFURL>, previewImageURL, PreviewImageURL)
  MXK_PAYLOAD_PROPERTY(bool, read, Read)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, sourceBundleIdentifier, SourceBundleIdentifier)
 public:
  MXKSharedLink() = default;
  // Every field; the identifier, course, student and date are required.
  MXKSharedLink(PFUUID identifier, FWFControlGroupIdentifierRef courseIdentifier, std::string studentIdentifier,
                PFDate receivedDate, std::optional<std::string> shortDisplayName,
                std::optional<std::string> displayName, std::int64_t fileType, std::optional<PFURL> URL,
                std::optional<PFURL> previewImageURL, bool read, std::optional<std::string> sourceBundleIdentifier);
  PF_CODED_FIELDS(MXKSharedLink)

  bool isRead() const { return read_; }
  // Takes over the read state of the same item as fetched anew (another
  // item is a programming error).
  void stealPropertiesFromSharedLink(const MXKSharedLink& other);
  std::shared_ptr<MXKSharedLink> copy() const;

  bool isEqualToSharedLink(const MXKSharedLink& other) const;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  std::string description() const override;
};

using MXKSharedLinkRef = std::shared_ptr<MXKSharedLink>;
