#pragma once
// What the agenda library knows of one agenda file: its library identifier,
// display name, where it lives, how far it is downloaded, when it changed, a
// bookmark to it and whether it may move to the cloud. Immutable; equal
// (exactly this class) when all eight fields are. The dictionary form (keys
// with capitals) travels in daemon notifications; it keeps no unrecognised
// keys.
//
// The library identifier of a file is "AgendaDocument-" and the document
// identifier the file system keeps for it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFURL.h"

class MXKFileSystemPrimitives;

enum MXKAgendaLocationKind : std::int64_t {
  MXKAgendaLocationKindLocal = 1,
  MXKAgendaLocationKindNimbra = 2,
};

enum MXKAgendaDownloadStatus : std::int64_t {
  MXKAgendaDownloadStatusNotDownloaded = 1,
  MXKAgendaDownloadStatusDownloading = 2,
  MXKAgendaDownloadStatusUploading = 3,
  MXKAgendaDownloadStatusDownloaded = 4,
  MXKAgendaDownloadStatusChangesAvailable = 5,
};

// "AgendaDocument-<number>".
std::string mxk_agendaDocumentIdentifier(std::int64_t documentIdentifier);

class MXKAgendaDescriptor : public MXKDictionaryCodableObject {
 public:
  MXKAgendaDescriptor(std::string identifier, std::string displayName, std::int64_t locationKind,
                      std::int64_t downloadStatus, PFDate lastModificationDate, double downloadPercentage,
                      MXKBookmarkURLRef bookmark, bool canMigrateToCloud);
  explicit MXKAgendaDescriptor(PFCoder& coder);

  // Nothing when a required key is missing or of another type.
  static std::shared_ptr<MXKAgendaDescriptor> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;
  // For diagnostic output: the kinds as texts and the bookmark as the path it resolves to.
  PFValue::Dictionary humanReadableDictionaryValue() const;

  static std::string stringForLocationKind(std::int64_t locationKind);
  static std::string stringForDownloadStatus(std::int64_t downloadStatus);

  // The library identifier of the file at the URL; the file system's error,
  // or error 50 when the file has no document identifier.
  [[nodiscard]] static std::optional<std::string> makeIdentifierFromURL(const PFURL& url, PFErrorRef* error);
  static std::shared_ptr<MXKFileSystemPrimitives> fileSystem();

  const std::string& identifier() const { return identifier_; }
  const std::string& displayName() const { return displayName_; }
  std::int64_t locationKind() const { return locationKind_; }
  std::int64_t downloadStatus() const { return downloadStatus_; }
  const PFDate& lastModificationDate() const { return lastModificationDate_; }
  double downloadPercentage() const { return downloadPercentage_; }
  const MXKBookmarkURLRef& bookmark() const { return bookmark_; }
  bool canMigrateToCloud() const { return canMigrateToCloud_; }

  // Immutable: the receiver itself.
  std::shared_ptr<const MXKAgendaDescriptor> copy() const { return sharedAs<MXKAgendaDescriptor>(); }

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 private:
  std::string identifier_;
  std::string displayName_;
  std::int64_t locationKind_ = 0;
  std::int64_t downloadStatus_ = 0;
  PFDate lastModificationDate_;
  double downloadPercentage_ = 0;
  MXKBookmarkURLRef bookmark_;
  bool canMigrateToCloud_ = false;
};

using MXKAgendaDescriptorRef = std::shared_ptr<const MXKAgendaDescriptor>;
