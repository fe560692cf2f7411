#pragma once
// One item a student shared with the teacher: a web link or a file. The
// same keyed form is what the inbox stores and what the shared-link
// requests and results carry. Equal (this class or a subclass) by identifier
// alone, so an updated link is recognised as the same item.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"

#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUUID.h"

class MXKImageDescriptor;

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
  // A title comes from the student's device: it is cleaned of hidden
  // control characters and cut to this many characters before anyone sees it.
  static constexpr std::size_t kMaximumDisplayNameCharacters = 256;
  MXKSharedLink() = default;
  // Every field; the identifier, course, student and date are required.
  MXKSharedLink(PFUUID identifier, FWFControlGroupIdentifierRef courseIdentifier, std::string studentIdentifier,
                PFDate receivedDate, std::optional<std::string> shortDisplayName,
                std::optional<std::string> displayName, std::int64_t fileType, std::optional<PFURL> URL,
                std::optional<PFURL> previewImageURL, bool read, std::optional<std::string> sourceBundleIdentifier);
  PF_CODED_FIELDS(MXKSharedLink)

  // The shorter form: the short display name is the display name, no preview.
  MXKSharedLink(PFUUID identifier, FWFControlGroupIdentifierRef courseIdentifier, std::string studentIdentifier,
                PFDate receivedDate, std::optional<std::string> displayName, std::int64_t fileType,
                std::optional<PFURL> URL, bool read, std::optional<std::string> sourceBundleIdentifier);

  bool isRead() const { return read_; }

  // The inbox order: newest first, then display name, student and identifier.
  static bool defaultSortOrder(const MXKSharedLink& a, const MXKSharedLink& b);

  // --- Files (daemon, main thread) ---
  // Resources/<identifier>: the preview and the stored document.
  std::optional<PFURL> resourceDirectoryURL() const;
  // Moves a downloaded document into a fresh folder of the resource folder,
  // under one safe file name (the student's name added), locks it and
  // points the link at it. Whatever it made stays on failure (the inbox
  // purges the folder).
  [[nodiscard]] bool ingestDocumentAtURL(const PFURL& fileURL, PFErrorRef* error);
  // "Motionshot.pvt" for a moving photo the device named by a UUID.
  std::string humanReadableFileNameForFileName(const std::string& fileName) const;
  // "Essay — Sam.pages", unless the name has the student's name already.
  std::string appendStudentNameToFileNameIfNeeded(const std::string& fileName) const;
  // Resources/<identifier>/PreviewImage, written atomically.
  [[nodiscard]] bool ingestPreviewImageData(const PFData& previewImageData, PFErrorRef* error);
  // Removes the resource folder (the stored document unlocked first).
  [[nodiscard]] bool purgeResources(PFErrorRef* error);
  [[nodiscard]] static bool purgeAllResources(PFErrorRef* error);
  // The immutable flag of a stored file; nothing to do on a tablet or for a
  // URL that is not a file URL.
  [[nodiscard]] static bool lockURL(const std::optional<PFURL>& url, PFErrorRef* error);
  [[nodiscard]] static bool unlockURL(const std::optional<PFURL>& url, PFErrorRef* error);
  [[nodiscard]] bool unlockFile(PFErrorRef* error);
  // A writable copy of the stored document in the trash, under the first
  // free name of "Essay.pdf", "Essay-1.pdf"... "Essay-999.pdf". A web link
  // succeeds without a copy.
  [[nodiscard]] bool copyToTrashResultingItemURL(std::optional<PFURL>* resultingItemURL, PFErrorRef* error) const;
  // The user's trash: $LESSONARY_HOME/Trash.
  static std::optional<PFURL> trash();
  // Whether the stored document is a regular file inside this link's
  // resource folder (a link from anywhere else points at no inbox file).
  bool storedFileLiesInResources() const;
  // Whether the item's student no longer belongs to its course.
  bool isGarbage() const;

  // --- Presentation ---
  bool previewImageRequiresBorder() const;
  std::shared_ptr<MXKImageDescriptor> previewImageDescriptor() const;
  std::string fileExtension() const;
  bool canRevealInFilescope() const;
  void revealInFilescope() const;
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

// The bundle identifier of the contacts app, whose previews (contact cards)
// bring their own frame.
inline constexpr const char* MXKSharedLinkContactsBundleIdentifier = "com.vorel.contacts";

using MXKSharedLinkRef = std::shared_ptr<MXKSharedLink>;
