/*
 * Opens, builds, updates and saves an agenda held as two property-list members of a folder node.
 * Reading goes from the node through a size-limited parse to the model's dictionary initialiser,
 * and the getters cache the result. Writing runs the other way and replaces members in the node
 * tree, which is the state shared by all of these operations. updateToAgenda changes only that
 * tree and the caches; writeToDirectoryURLWithName is what puts the tree on disk, by way of a
 * staging folder and a final move.
 */
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"

#include <cerrno>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKFileErrorMapping.h"
#include "MentorixKit/core/files/MXKFileSystemNode.h"
#include "MentorixKit/core/files/MXKFileSystemNodeDescriptor.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// The members are read from files that may come from anywhere (imports,
// the cloud drive): far beyond any real agenda, well below what would hurt.
PFPropertyListLimits agendaPackageMemberLimits() {
  PFPropertyListLimits limits;
  limits.maxBytes = 16u << 20;
  limits.maxDepth = 64;
  limits.maxObjects = 1u << 19;
  return limits;
}

// The outer code is the same for each cause; the parameter in the underlying error tells them
// apart. The prefix "metadata" and the suffix ".type", for example, give "metadata.type".
PFErrorRef agendaPackageMalformedError(const std::string& parameter) {
  return MXKErrorWithCodeAndUserInfo(MXKErrorCodeAgendaFileMalformed,
                                     {{PFUnderlyingErrorKey, PFErrorValue(MXKInvalidParameter(parameter))}});
}

// The member's dictionary, or an error naming "<prefix>.file" / "<prefix>.type".
std::optional<PFValue::Dictionary> agendaPackageReadMember(const MXKFileSystemNode& rootNode, const char* fileName,
                                                           const std::string& prefix, PFErrorRef* error) {
  std::shared_ptr<MXKFileSystemNode> child;
  if (auto children = rootNode.children())
    if (auto it = children->find(fileName); it != children->end()) child = it->second;
  // A root without children, a missing member and a folder that bears the member's name all end
  // here as ".file".
  if (!child || child->type() != MXKFileSystemNodeTypeRegularFile)
    return PFSetError(error, agendaPackageMalformedError(prefix + ".file")), std::nullopt;
  // A node without content is passed on as empty data, which leaves the verdict to the
  // property-list reader.
  auto value = PFPropertyList::propertyListWithData(child->content().value_or(PFData{}), nullptr,
                                                    agendaPackageMemberLimits());
  if (!value.ok()) return PFSetError(error, value.error()), std::nullopt;
  auto* dictionary = value.value().dictionaryValue();
  if (!dictionary) return PFSetError(error, agendaPackageMalformedError(prefix + ".type")), std::nullopt;
  // Returned as a copy because the pointer looks into `value`, which ends with this function.
  return *dictionary;
}

bool agendaPackageWriteMember(const PFValue::Dictionary& dictionary, const char* fileName, MXKFileSystemNode& rootNode,
                              PFErrorRef* error) {
  // Serialised before the tree is touched, so a dictionary that cannot be written leaves the old
  // member in place.
  auto data = PFPropertyList::dataWithPropertyList(PFValue(dictionary), PFPropertyListFormat::XML);
  if (!data.ok()) return PFSetError(error, data.error());
  // The old member is detached before the new one is added, so the two never compete for the same
  // name in the folder.
  if (auto children = rootNode.children())
    if (auto it = children->find(fileName); it != children->end()) it->second->removeFromParent();
  auto descriptor = MXKFileSystemNodeDescriptor::dataDescriptorWithFileName(fileName, data.value());
  // A node that does not accept the child is reported as ENOTDIR, the error for writing into
  // something that is not a folder.
  if (!rootNode.addChildWithDescriptor(*descriptor))
    return PFSetError(error, MXKFileErrorFromPOSIX(PFError::posixError(ENOTDIR), MXKFileAccess::Write));
  return true;
}

// The teacher knows an agenda by its name, as the library lists it: the
// package's extension is dropped whether or not the file hides it.
std::string agendaDisplayName(const PFURL& url) {
  std::string name = MXK::P()->fileSystem()->displayNameAtURL(url);
  const std::string suffix = "." + url.pathExtension();
  // "Algebra.lessonagenda" has 20 characters and the suffix 13, which leaves "Algebra"; a name
  // already shown without the extension does not match and stays. The first test covers a URL
  // without extension, where the suffix is just "." and "Notes." would lose its dot. The second
  // keeps a name that is nothing but the suffix from becoming empty.
  if (suffix.size() > 1 && name.size() > suffix.size() && name.ends_with(suffix))
    name.resize(name.size() - suffix.size());
  return name;
}

}  // namespace

MXKAgendaPackage::MXKAgendaPackage(NodeRef rootNode, MXKAgendaRef agenda,
                                   std::shared_ptr<const MXKAgendaMetadata> metadata)
    : rootNode_(std::move(rootNode)), agenda_(std::move(agenda)), metadata_(std::move(metadata)) {}

std::shared_ptr<MXKAgendaPackage> MXKAgendaPackage::packageOpeningRootNode(NodeRef rootNode) {
  return std::make_shared<MXKAgendaPackage>(std::move(rootNode), nullptr, nullptr);
}

std::shared_ptr<MXKAgendaPackage> MXKAgendaPackage::packageOpeningURL(const PFURL& url, PFErrorRef* error) {
  auto node = fileSystem()->nodeForURL(url, error);
  if (!node) return nullptr;
  // A file of a newer format may mean something else by what this version
  // reads, and saving it would write this version's reading over it: it is
  // refused, naming the version it needs. Metadata this version cannot read
  // fails later, when it is read.
  PFErrorRef ignored;
  // Read only for the version check. The result is not handed to the package, so the getter reads
  // the member again and can then report a failure to the delegate, which does not exist yet at
  // this point.
  if (auto metadata = parseMetadataFromRootNode(*node, &ignored)) {
    const auto& needed = metadata->version();
    // Only the compatibility versions are compared. If this library's were 2, a file that needs 3
    // would be refused, while 2 or 1 would open.
    if (needed && needed->compatibilityVersion() > MXKAgendaVersion().compatibilityVersion()) {
      PFSetError(error, MXKErrorWithCodeAndUserInfo(
                            MXKErrorCodeAgendaFileVersionUnsupported,
                            {{MXKRequiredAgendaVersionErrorKey, PFValue(needed->dictionaryValue())},
                             {MXKFileDisplayNameErrorKey, PFValue(agendaDisplayName(url))}}));
      return nullptr;
    }
  }
  // The version check belongs to opening by URL; a caller that goes straight to
  // packageOpeningRootNode has to do its own.
  return packageOpeningRootNode(std::move(node));
}

std::shared_ptr<MXKAgendaPackage> MXKAgendaPackage::packageInitializingRootNodeAgendaMetadata(
    NodeRef rootNode, const MXKAgendaRef& agenda, const std::shared_ptr<const MXKAgendaMetadata>& metadata,
    PFErrorRef* error) {
  // Neither object may be null, as both are dereferenced. The agenda is written first, so when the
  // metadata write fails the caller's node already holds the new agenda.
  if (!writeAgendaToRootNode(*agenda, *rootNode, error) || !writeMetadataToRootNode(*metadata, *rootNode, error))
    return nullptr;
  // The given objects fill the caches, so the getters answer them without a read. The titles are
  // not reconciled as they are on a lazy read; the caller passes an agenda and metadata that
  // agree.
  return std::make_shared<MXKAgendaPackage>(std::move(rootNode), agenda, metadata);
}

std::shared_ptr<MXKAgendaPackage> MXKAgendaPackage::emptyPackageWithError(PFErrorRef* error) {
  return packageInitializingRootNodeAgendaMetadata(fileSystem()->emptyDirectoryNode(), std::make_shared<MXKAgenda>(),
                                                   std::make_shared<MXKAgendaMetadata>(), error);
}

// The result keeps the title it was built with; only the agenda getter puts the metadata's title
// over it.
MXKAgendaRef MXKAgendaPackage::parseAgendaFromRootNode(const MXKFileSystemNode& rootNode, PFErrorRef* error) {
  auto dictionary = agendaPackageReadMember(rootNode, MXKAgendaPackageAgendaFileName, "agenda", error);
  if (!dictionary) return nullptr;
  auto agenda = MXKAgenda::initWithDictionary(*dictionary);
  if (!agenda) return PFSetError(error, agendaPackageMalformedError("agenda.construct")), nullptr;
  return agenda;
}

std::shared_ptr<const MXKAgendaMetadata> MXKAgendaPackage::parseMetadataFromRootNode(const MXKFileSystemNode& rootNode,
                                                                                    PFErrorRef* error) {
  auto dictionary = agendaPackageReadMember(rootNode, MXKAgendaPackageMetadataFileName, "metadata", error);
  if (!dictionary) return nullptr;
  auto metadata = MXKAgendaMetadata::initWithDictionary(*dictionary);
  if (!metadata) return PFSetError(error, agendaPackageMalformedError("metadata.construct")), nullptr;
  return metadata;
}

bool MXKAgendaPackage::writeAgendaToRootNode(const MXKAgenda& agenda, MXKFileSystemNode& rootNode, PFErrorRef* error) {
  return agendaPackageWriteMember(agenda.dictionaryValue(), MXKAgendaPackageAgendaFileName, rootNode, error);
}

bool MXKAgendaPackage::writeMetadataToRootNode(const MXKAgendaMetadata& metadata, MXKFileSystemNode& rootNode,
                                               PFErrorRef* error) {
  return agendaPackageWriteMember(metadata.dictionaryValue(), MXKAgendaPackageMetadataFileName, rootNode, error);
}

// A null error comes back as null, so the result can be passed on without a test.
PFErrorRef MXKAgendaPackage::upgradeErrorToMentorixDomain(const PFErrorRef& error) {
  if (error && error->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileWriteFileExistsError))
    return MXKErrorWithCodeAndUserInfo(MXKErrorCodeFileNameExists, {{PFUnderlyingErrorKey, PFErrorValue(error)}});
  return error;
}

std::shared_ptr<MXKFileSystemPrimitives> MXKAgendaPackage::fileSystem() { return MXK::P()->fileSystem(); }

std::string MXKAgendaPackage::defaultAgendaName() { return MXKDefaultAgendaName(); }

std::string MXKAgendaPackage::defaultAgendaItemTitle() { return PFLocalizedString("Untitled"); }

void MXKAgendaPackage::reportError(const PFErrorRef& error) const {
  // The delegate is held weakly, and once it is gone the error is dropped. The cast is needed
  // because the const getters report through an interface that takes a mutable package. A delegate
  // must not call the failing getter from its callback: the failure is not cached, so the getter
  // would read, fail and report again.
  if (auto delegate = delegate_.lock()) delegate->agendaPackageEncounteredError(const_cast<MXKAgendaPackage&>(*this), error);
}

MXKAgendaRef MXKAgendaPackage::agenda() const {
  if (agenda_) return agenda_;
  PFErrorRef error;
  auto read = parseAgendaFromRootNode(*rootNode_, &error);
  if (!read) {
    reportError(error);
    return std::make_shared<MXKAgenda>();
  }
  auto titled = read->mutableCopy();
  // Goes through the other getter, so asking for the agenda can also report an error about the
  // metadata.
  titled->setTitle(metadata()->title());
  // Cached as an immutable copy, so the object given out offers no setters.
  agenda_ = titled->copy();
  return agenda_;
}

std::shared_ptr<const MXKAgendaMetadata> MXKAgendaPackage::metadata() const {
  if (metadata_) return metadata_;
  PFErrorRef error;
  auto read = parseMetadataFromRootNode(*rootNode_, &error);
  if (!read) {
    reportError(error);
    return std::make_shared<MXKAgendaMetadata>();
  }
  metadata_ = std::move(read);
  return metadata_;
}

// Starts from the current metadata, not a default one, because a default one would name the
// running app and system as the creator.
std::shared_ptr<const MXKAgendaMetadata> MXKAgendaPackage::updatedMetadataFromAgenda(const MXKAgenda& agenda) const {
  auto updated = metadata()->mutableCopy();
  updated->setTitle(agenda.title());
  return updated;
}

bool MXKAgendaPackage::updateToAgenda(const MXKAgenda& agenda, PFErrorRef* error) {
  // The argument may be a mutable agenda that its owner goes on editing; the comparison, the write
  // and the cache all use this one snapshot.
  auto copy = agenda.copy();
  if (!this->agenda()->isEqual(*copy)) {
    if (!writeAgendaToRootNode(*copy, *rootNode_, error)) return false;
    // Set only after the write succeeded. After a failure the cache still holds the old agenda, so
    // a retry sees the difference and writes again.
    agenda_ = copy;
  }
  // Compared separately from the agenda, so a new title reaches Info.plist too. If this second
  // write fails the agenda is already replaced, and a retry finds it equal and repeats only the
  // metadata.
  auto updated = updatedMetadataFromAgenda(*copy);
  if (!metadata()->isEqual(*updated)) {
    if (!writeMetadataToRootNode(*updated, *rootNode_, error)) return false;
    metadata_ = updated;
  }
  return true;
}

std::optional<PFURL> MXKAgendaPackage::writeToDirectoryURLWithName(const PFURL& directoryURL,
                                                                   const std::optional<std::string>& name,
                                                                   PFErrorRef* error) {
  // Failures below leave through here, so a file-exists error is translated whichever step raised
  // it.
  auto fail = [error](const PFErrorRef& failure) {
    PFSetError(error, upgradeErrorToMentorixDomain(failure));
    return std::nullopt;
  };
  PFErrorRef failure;
  // Both members are rewritten from the getters first, so the tree that goes to disk agrees with
  // what agenda() and metadata() answer.
  if (!writeAgendaToRootNode(*agenda(), *rootNode_, &failure) ||
      !writeMetadataToRootNode(*metadata(), *rootNode_, &failure))
    return fail(failure);

  const std::string baseName = name ? *name : defaultAgendaName();
  // "Algebra" becomes "Algebra.lessonagenda". The empty name needs its own test below, because
  // ".lessonagenda" is still a single path component.
  const std::string fileName = baseName + "." + MXKAgendaFileExtension;
  // The name ends up as a path component: it must be exactly one, as it stands.
  if (baseName.empty() || PFSanitizedPathComponent(fileName) != fileName)
    return fail(MXKInvalidParameter("name"));
  const PFURL target = directoryURL.URLByAppendingPathComponent(fileName, true);
  // Staged beside the target, so the final move is a rename inside one file
  // system; the staging name has no package extension, so nothing that lists
  // the folder takes it for an agenda.
  const std::string stagingName = PFSanitizedPathComponent(
      PFFormat(".%@.%@.%@", baseName, PFUUID::UUID().UUIDString(), "staging"));
  // The UUID gives each call its own staging folder, so two saves under one name do not write into
  // each other and meet only at the move.
  const PFURL staging = directoryURL.URLByAppendingPathComponent(stagingName, true);

  auto fs = fileSystem();
  // Comes after the name check, so a refused name creates no folder, and before the staging write,
  // which needs this folder to exist.
  if (!fs->makeDirectoryAtURL(directoryURL, &failure)) return fail(failure);
  // A failed write or move reports its own error; the staging copy is
  // removed, and a removal that fails too is logged.
  auto removeStaging = [&] {
    PFErrorRef removal;
    if (!fs->removeItemAtURL(staging, &removal))
      mxk_lessonaryGeneral().error("Failed to cleanup temp agenda %{public}@. Error: %{public}@", staging.path(),
                                   PFVerboseDescription(removal));
  };
  // A write that stops halfway can leave part of the folder behind, hence the removal before
  // returning.
  if (!rootNode_->writeToURL(staging, &failure)) {
    removeStaging();
    return fail(failure);
  }
  // There is no earlier test for a taken name: the move itself finds out, which leaves no gap
  // between test and use. On success the staging folder has become the target and nothing remains
  // to be removed.
  if (fs->moveItemAtURLToURL(staging, target, &failure)) return target;
  removeStaging();
  return fail(failure);
}

// May read both members and report to the delegate; an unreadable member appears with default
// contents, not as a failure.
PFValue::Dictionary MXKAgendaPackage::dictionaryValue() const {
  return {{"agenda", agenda()->dictionaryValue()}, {"metadata", metadata()->dictionaryValue()}};
}
