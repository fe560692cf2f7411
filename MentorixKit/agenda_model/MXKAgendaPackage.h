#pragma once
// The agenda document on disk: a folder with the extension "lessonagenda"
// holding "Agenda.plist" (the agenda) and "Info.plist" (its metadata), both
// XML property lists. Other members are never read and are written back
// unchanged. The package works on a file-system node tree, so a package read
// from disk and one built in memory are the same code.
//
// The getters read lazily and cache what they read; a failed read tells the
// delegate and answers a fresh default object without caching it.
// Writing a new package never replaces an existing item: the tree is staged
// beside the destination and moved into place without replacing, and a name
// that is taken is error 151.
//
// The members are outside input: each is read with caps of 16 MiB, 64 levels
// and 524 288 values (the folder itself with the node tree's own caps). The
// staging name is ".<name>.<UUID>.staging" beside the destination: never in
// the temporary folder, so the final move is a rename on one file system,
// and never with the package extension, so a listing does not take it for
// an agenda. The name must be one path component (else error 2 naming
// "name").

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaMetadata.h"
#include "MentorixKit/agenda_model/MXKDictionaryCodable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class MXKAgendaPackage;
class MXKFileSystemNode;
class MXKFileSystemPrimitives;

inline constexpr const char* MXKAgendaFileExtension = "lessonagenda";
inline constexpr const char* MXKAgendaUniformTypeIdentifier = "com.vorel.lessonary.agenda";
inline constexpr const char* MXKAgendaPackageAgendaFileName = "Agenda.plist";
inline constexpr const char* MXKAgendaPackageMetadataFileName = "Info.plist";

class MXKAgendaPackageDelegate {
 public:
  virtual ~MXKAgendaPackageDelegate() = default;
  virtual void agendaPackageEncounteredError(MXKAgendaPackage& package, const PFErrorRef& error) = 0;
};

class MXKAgendaPackage : public PFObject, public MXKDictionaryEncodable {
 public:
  using NodeRef = std::shared_ptr<MXKFileSystemNode>;

  // `agenda` and `metadata` may be absent (read on first use).
  MXKAgendaPackage(NodeRef rootNode, MXKAgendaRef agenda, std::shared_ptr<const MXKAgendaMetadata> metadata);

  // A package over the node; nothing is read yet.
  static std::shared_ptr<MXKAgendaPackage> packageOpeningRootNode(NodeRef rootNode);
  // A package over the folder at the URL, or nothing with the primitives' error.
  [[nodiscard]] static std::shared_ptr<MXKAgendaPackage> packageOpeningURL(const PFURL& url, PFErrorRef* error);
  // Writes both members into the node and answers a package holding the given objects as they are.
  [[nodiscard]] static std::shared_ptr<MXKAgendaPackage> packageInitializingRootNodeAgendaMetadata(
      NodeRef rootNode, const MXKAgendaRef& agenda, const std::shared_ptr<const MXKAgendaMetadata>& metadata,
      PFErrorRef* error);
  // An in-memory package with a new empty agenda and new metadata.
  [[nodiscard]] static std::shared_ptr<MXKAgendaPackage> emptyPackageWithError(PFErrorRef* error);

  // Error 150 (with the class-management framework's invalid-parameter error
  // underneath naming "agenda.file", "agenda.type" or "agenda.construct"), or
  // the property-list reader's own error.
  static MXKAgendaRef parseAgendaFromRootNode(const MXKFileSystemNode& rootNode, PFErrorRef* error);
  [[nodiscard]] static std::shared_ptr<const MXKAgendaMetadata> parseMetadataFromRootNode(
      const MXKFileSystemNode& rootNode, PFErrorRef* error);
  // Replace the member in the node tree only; on a failure the tree is unchanged.
  [[nodiscard]] static bool writeAgendaToRootNode(const MXKAgenda& agenda, MXKFileSystemNode& rootNode,
                                                  PFErrorRef* error);
  [[nodiscard]] static bool writeMetadataToRootNode(const MXKAgendaMetadata& metadata, MXKFileSystemNode& rootNode,
                                                    PFErrorRef* error);
  // The file-exists error becomes error 151 with it underneath; others pass unchanged.
  static PFErrorRef upgradeErrorToMentorixDomain(const PFErrorRef& error);
  static std::shared_ptr<MXKFileSystemPrimitives> fileSystem();
  static std::string defaultAgendaName();
  static std::string defaultAgendaItemTitle();

  const NodeRef& rootNode() const { return rootNode_; }
  // Lazily read; the agenda's title is the metadata's.
  MXKAgendaRef agenda() const;
  std::shared_ptr<const MXKAgendaMetadata> metadata() const;

  // Rewrites only the members that change; the creator fields and the format
  // version of the metadata are kept.
  [[nodiscard]] bool updateToAgenda(const MXKAgenda& agenda, PFErrorRef* error);
  // Writes the whole package as "<name>.lessonagenda" in the folder (the
  // default agenda name when `name` is absent) and answers its URL. The name
  // must be one path component; choosing a free one is the caller's task.
  [[nodiscard]] std::optional<PFURL> writeToDirectoryURLWithName(const PFURL& directoryURL,
                                                                 const std::optional<std::string>& name,
                                                                 PFErrorRef* error);
  // A copy of `metadata` with the agenda's title.
  std::shared_ptr<const MXKAgendaMetadata> updatedMetadataFromAgenda(const MXKAgenda& agenda) const;

  // {"agenda": …, "metadata": …}, read through the getters.
  PFValue::Dictionary dictionaryValue() const override;

  std::shared_ptr<MXKAgendaPackageDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MXKAgendaPackageDelegate>& delegate) { delegate_ = delegate; }

 private:
  void reportError(const PFErrorRef& error) const;

  NodeRef rootNode_;
  mutable MXKAgendaRef agenda_;
  mutable std::shared_ptr<const MXKAgendaMetadata> metadata_;
  std::weak_ptr<MXKAgendaPackageDelegate> delegate_;
};

using MXKAgendaPackageRef = std::shared_ptr<MXKAgendaPackage>;
