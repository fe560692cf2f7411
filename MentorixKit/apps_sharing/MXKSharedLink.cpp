/*
 * Moves what a student shared into a folder of its own, locks it there, and later purges it or
 * copies it to the trash. ingestDocumentAtURL and ingestPreviewImageData put their files under
 * resourceDirectoryURL and set URL_ and previewImageURL_ once the file work has succeeded;
 * purgeResources clears them, after which the link can take in files again. Locking and unlocking
 * do nothing on Tabrix, so callers need not check the platform. Identity rests on identifier_
 * alone: equality, hash and the folder's name come from it.
 */
#include "MentorixKit/apps_sharing/MXKSharedLink.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <tuple>

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/graphics/MXKImageDescriptor.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKWorkspacePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/values/MXKStringAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFieldCoding.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/foundation/PFPath.h"

PF_REGISTER_CLASS(MXKSharedLink, PFObject);
PF_LOCALIZED_TABLE("Localizable", {{"Motionshot", "Motionshot"}, {"A student", "A student"}});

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
  // Checks the member, because the parameter of nearly the same name has already been moved from.
  PF_PARAMETER_ASSERT(courseIdentifier_);
}

// Passes displayName twice as a copy. Moving it in one place could empty the other, since the
// order in which arguments are evaluated is not fixed.
MXKSharedLink::MXKSharedLink(PFUUID identifier, FWFControlGroupIdentifierRef courseIdentifier,
                             std::string studentIdentifier, PFDate receivedDate, std::optional<std::string> displayName,
                             std::int64_t fileType, std::optional<PFURL> URL, bool read,
                             std::optional<std::string> sourceBundleIdentifier)
    : MXKSharedLink(std::move(identifier), std::move(courseIdentifier), std::move(studentIdentifier), receivedDate,
                    displayName, displayName, fileType, std::move(URL), std::nullopt, read,
                    std::move(sourceBundleIdentifier)) {}

bool MXKSharedLink::defaultSortOrder(const MXKSharedLink& a, const MXKSharedLink& b) {
  // A missing date counts as 0, the reference date itself, so an undated link sorts after those
  // received later than that.
  const double aDate = a.receivedDate_ ? a.receivedDate_->timeIntervalSinceReferenceDate() : 0;
  const double bDate = b.receivedDate_ ? b.receivedDate_->timeIntervalSinceReferenceDate() : 0;
  if (aDate != bDate) return aDate > bDate;
  // Breaks ties between equal dates. Absent texts count as empty and sort first, and the
  // identifier comes last so that two different links with the same names still have a fixed
  // order.
  auto key = [](const MXKSharedLink& link) {
    return std::make_tuple(link.displayName_.value_or(""), link.studentIdentifier_.value_or(""),
                           link.identifier_ ? link.identifier_->UUIDString() : std::string());
  };
  return key(a) < key(b);
}

void MXKSharedLink::stealPropertiesFromSharedLink(const MXKSharedLink& other) {
  // Only the read state is taken over; the other fields keep their present values even where the
  // two links differ.
  PF_ASSERT(isEqualToSharedLink(other), "Invalid parameter not satisfying: %@",
            "[self.identifier isEqual:sharedLink.identifier]");
  read_ = other.read_;
}

// Copies field by field into a plain MXKSharedLink, so a field added to the class must be added
// here too. The files are not duplicated: both links point at the same stored document and
// preview.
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

// Two links that both lack an identifier also compare equal, since two empty optionals are equal.
bool MXKSharedLink::isEqualToSharedLink(const MXKSharedLink& other) const {
  return this == &other || identifier_ == other.identifier_;
}

bool MXKSharedLink::isEqual(const PFObject& other) const {
  const auto* link = dynamic_cast<const MXKSharedLink*>(&other);
  return link && isEqualToSharedLink(*link);
}

// Uses the identifier alone, to agree with isEqualToSharedLink; links without one share the hash
// 0.
std::size_t MXKSharedLink::hash() const {
  return identifier_ ? std::hash<std::string>()(identifier_->UUIDString()) : 0;
}

std::string MXKSharedLink::description() const {
  return PFFormat(
      "<%@: %p { identifier = %@, courseIdentifier = %@, studentIdentifier = %@, receivedDate = %@, displayName = %@, "
      "URL = %@, previewImageURL = %@, read = %@, sourceBundleIdentifier = %@ }>",
      className(), static_cast<const void*>(this), identifier_ ? identifier_->UUIDString() : std::string("(null)"),
      courseIdentifier_ ? courseIdentifier_->stringValue() : std::string("(null)"), studentIdentifier_.value_or("(null)"),
      receivedDate_ ? receivedDate_->description() : std::string("(null)"), displayName_.value_or("(null)"),
      URL_ ? URL_->absoluteString() : std::string("(null)"),
      previewImageURL_ ? previewImageURL_->absoluteString() : std::string("(null)"), read_ ? "YES" : "NO",
      sourceBundleIdentifier_.value_or("(null)"));
}

// --- Files ---

namespace {

// Without a platform object the answer is false, so files are then locked and unlocked as usual.
bool sharedLinkIsOnTabrix() {
  auto platform = MXK::P()->platform();
  return platform && platform->isTabrix();
}

// "name" and "ext" of "name.ext"; a leading dot is part of the name.
std::pair<std::string, std::string> sharedLinkSplitExtension(const std::string& fileName) {
  // Splits at the last dot: "a.tar.gz" gives "a.tar" and "gz", "notes." gives "notes" and an empty
  // extension, and ".profile" stays whole.
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0) return {fileName, ""};
  return {fileName.substr(0, dot), fileName.substr(dot + 1)};
}

bool sharedLinkHasNonWhitespace(const std::string& text) {
  // The unsigned type matters: isspace is undefined for negative values, which bytes of UTF-8 text
  // can be as plain char.
  for (unsigned char c : text)
    if (!std::isspace(c)) return true;
  return false;
}

// A stored file is 0600 before it is locked: whatever execute bits the
// download brought never reach the inbox.
bool sharedLinkMakePlainFile(const std::string& path, PFErrorRef* error) {
  if (::chmod(path.c_str(), 0600) != 0) return PFSetError(error, PFFileError(errno, path));
  return true;
}

}  // namespace

// Empty when there is no shared-links directory or no identifier. The ingest methods report that
// as an invalid link, while purgeResources just has no folder to remove.
std::optional<PFURL> MXKSharedLink::resourceDirectoryURL() const {
  auto resources = mxk_sharedLinksResourcesDirectoryURL();
  if (!resources || !identifier_) return std::nullopt;
  return resources->URLByAppendingPathComponent(identifier_->UUIDString(), true);
}

bool MXKSharedLink::ingestDocumentAtURL(const PFURL& fileURL, PFErrorRef* error) {
  // A web URL may be present and is replaced on success; a stored file has to be purged before
  // another is taken in.
  PF_ASSERT(!(URL_ && URL_->isFileURL()), "Link %@ already contains file URL.",
            identifier_ ? identifier_->UUIDString() : std::string("(null)"));
  auto resources = resourceDirectoryURL();
  if (!resources) return PFSetError(error, MXKErrorWithCodeAndUserInfo(MXKErrorCodeInvalidLink, nullptr));
  auto& files = PFFileManager::defaultManager();
  // The new UUID gives each ingest its own folder, so the document's name cannot collide with the
  // preview or with leftovers of an earlier attempt.
  const PFURL folder = resources->URLByAppendingPathComponent(PFUUID::UUID().UUIDString(), true);
  if (!files.createDirectoryAtPath(folder.path(), true, 0700, error)) return false;

  // The downloaded name comes from the device: one safe component, and the
  // result must still be a child of the new folder.
  // Hidden controls go first, so neither the stored name nor the titles made
  // from it can reorder what the teacher sees.
  constexpr std::size_t kLongestFileName = 255;
  const std::string downloadedName = mxk_stringBySanitizingFileName(
      PFStringByCleaningOutsideText(PFLastPathComponent(fileURL.path()), kLongestFileName));
  // Built from cleaned parts, and cleaned again as a whole: the joins add
  // nothing hidden, and the whole stays within the bound.
  const std::string name = mxk_stringBySanitizingFileName(PFStringByCleaningOutsideText(
      appendStudentNameToFileNameIfNeeded(humanReadableFileNameForFileName(downloadedName)), kLongestFileName));
  const PFURL destination = folder.URLByAppendingPathComponent(name);
  // Checked before the move, so a rejected name leaves the download where it was.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return PFSetError(error, PFFileError(EINVAL, destination.path()));

  // Move, mode, lock, in this order: the mode has to change while the file is still unlocked. If a
  // step after the move fails, the document is already in the new folder and no longer at fileURL.
  if (!files.moveItemAtPath(fileURL.path(), destination.path(), error)) return false;
  if (!sharedLinkMakePlainFile(destination.path(), error)) return false;
  if (!lockURL(destination, error)) return false;

  // The fields change only after every file step has succeeded, so a failed ingest leaves the link
  // as it was. For "Essay.pages" from Sam, the short name becomes "Essay" and the display name
  // "Essay — Sam".
  URL_ = destination;
  receivedDate_ = PFDate::now();
  shortDisplayName_ = PFStringByCleaningOutsideText(sharedLinkSplitExtension(downloadedName).first,
                                                    kMaximumDisplayNameCharacters);
  displayName_ = PFStringByCleaningOutsideText(sharedLinkSplitExtension(name).first, kMaximumDisplayNameCharacters);
  return true;
}

std::string MXKSharedLink::humanReadableFileNameForFileName(const std::string& fileName) const {
  auto [base, extension] = sharedLinkSplitExtension(fileName);
  // Both conditions must hold: "Holiday.pvt" keeps its name because "Holiday" does not parse as a
  // UUID.
  if (extension == "pvt" && PFUUID::fromString(base))
    return mxk_stringBySanitizingFileName(PFLocalizedString("Motionshot", "Localizable")) + ".pvt";
  return fileName;
}

std::string MXKSharedLink::appendStudentNameToFileNameIfNeeded(const std::string& fileName) const {
  // Without a student identifier, or when the catalog does not know the student, the file name is
  // returned unchanged.
  if (!studentIdentifier_) return fileName;
  auto student = mxk_daemonCourseCatalogController().studentWithIdentifier(*studentIdentifier_);
  if (!student) return fileName;
  // A catalog kept by an earlier version may hold a name as the device sent it.
  const std::string displayName =
      PFStringByCleaningOutsideText(student->displayName().value_or(""), PFMaximumOutsideNameCharacters);
  const std::string sanitized = mxk_stringBySanitizingFileName(displayName);
  // A name that is blank, or that sanitizing reduces to blank or a lone underscore, would tell the
  // teacher nothing, so it is not added.
  if (!sharedLinkHasNonWhitespace(displayName) || !sharedLinkHasNonWhitespace(sanitized) || sanitized == "_")
    return fileName;
  auto [base, extension] = sharedLinkSplitExtension(fileName);
  // Looks for the name in both its cleaned and its sanitized form, as a case-sensitive substring
  // of the base: "Report by Sam.pages" is left alone for Sam.
  if ((!displayName.empty() && base.find(displayName) != std::string::npos) || base.find(sanitized) != std::string::npos)
    return fileName;
  // Handled apart so that a name without an extension gets no trailing dot: "Essay" becomes "Essay
  // — Sam".
  if (extension.empty()) return PFFormat("%@ \u2014 %@", base, sanitized);
  return PFFormat("%@ \u2014 %@.%@", base, sanitized, extension);
}

bool MXKSharedLink::ingestPreviewImageData(const PFData& previewImageData, PFErrorRef* error) {
  // The preview has one fixed file name per link, so a second one is refused until purgeResources
  // has cleared the first.
  PF_ASSERT(!previewImageURL_, "Link %@ already has a preview image",
            identifier_ ? identifier_->UUIDString() : std::string("(null)"));
  auto resources = resourceDirectoryURL();
  if (!resources) return PFSetError(error, MXKErrorWithCodeAndUserInfo(MXKErrorCodeInvalidLink, nullptr));
  auto& files = PFFileManager::defaultManager();
  if (!files.createDirectoryAtPath(resources->path(), true, 0700, error)) return false;
  const PFURL preview = resources->URLByAppendingPathComponent("PreviewImage");
  if (!files.writeDataAtomically(previewImageData, preview.path(), 0600, error)) return false;
  previewImageURL_ = preview;
  return true;
}

bool MXKSharedLink::purgeResources(PFErrorRef* error) {
  // Unlocking comes first, and a failure here stops the purge with both the files and the fields
  // untouched.
  if (!unlockFile(error)) return false;
  if (auto resources = resourceDirectoryURL())
    if (!mxk_safeRemoveItemAtURL(PFFileManager::defaultManager(), *resources, error)) return false;
  // Only a file URL is dropped, as its file is now gone; a web link keeps its address.
  if (URL_ && URL_->isFileURL()) URL_.reset();
  previewImageURL_.reset();
  return true;
}

bool MXKSharedLink::purgeAllResources(PFErrorRef* error) {
  auto resources = mxk_sharedLinksResourcesDirectoryURL();
  // With no shared-links directory there is nothing to remove, which counts as success.
  if (!resources) return true;
  // Locked documents are read-only; their folders are still ours to remove.
  return mxk_safeRemoveItemAtURL(PFFileManager::defaultManager(), *resources, error);
}

bool MXKSharedLink::lockURL(const std::optional<PFURL>& url, PFErrorRef* error) {
  // Returns success where no lock applies, so callers can pass a web link or an empty URL without
  // checking.
  if (sharedLinkIsOnTabrix() || !url || !url->isFileURL()) return true;
  return mxk_makeFileAtURLImmutable(PFFileManager::defaultManager(), *url, true, error);
}

bool MXKSharedLink::unlockURL(const std::optional<PFURL>& url, PFErrorRef* error) {
  if (sharedLinkIsOnTabrix() || !url || !url->isFileURL()) return true;
  auto& files = PFFileManager::defaultManager();
  // A file that is gone has nothing to unlock.
  if (!files.fileExistsAtPath(url->path())) return true;
  // The immutable flag goes before the chmod below, which would fail on a file still marked
  // immutable.
  if (!mxk_makeFileAtURLImmutable(files, *url, false, error)) return false;
  // A copy does not carry the lock's record; it is made writable by its owner.
  auto attributes = files.attributesOfItemAtPath(url->path(), true, error);
  if (!attributes) return false;
  // Adds read and write for the owner and strips every execute bit: 0555 becomes 0755, then 0644.
  const mode_t mode = static_cast<mode_t>((attributes->permissions | 0600) & ~0111);
  if (::chmod(url->path().c_str(), mode) != 0) return PFSetError(error, PFFileError(errno, url->path()));
  return true;
}

bool MXKSharedLink::unlockFile(PFErrorRef* error) { return unlockURL(URL_, error); }

std::optional<PFURL> MXKSharedLink::trash() {
  return PFURL::fileURLWithPath(PFFileManager::defaultManager().homeDirectory() + "/Trash", true);
}

bool MXKSharedLink::copyToTrashResultingItemURL(std::optional<PFURL>* resultingItemURL, PFErrorRef* error) const {
  // With no stored file the method succeeds and leaves resultingItemURL as it was, so success
  // alone does not mean a copy exists.
  if (!URL_ || !URL_->isFileURL()) return true;
  auto trashDirectory = trash();
  if (!trashDirectory) return PFSetError(error, MXKErrorWithCodeAndUserInfo(MXKErrorCodeSharedLinkExportFailed, nullptr));
  auto& files = PFFileManager::defaultManager();
  if (!files.createDirectoryAtPath(trashDirectory->path(), true, 0700, error)) return false;
  const std::string name = PFLastPathComponent(URL_->path());
  auto [base, extension] = sharedLinkSplitExtension(name);
  PFErrorRef lastError;
  for (long k = 0; k < 1000; ++k) {
    std::string candidate = name;
    // The first attempt uses the plain name. For "Essay.pdf", k = 2 gives "Essay-2.pdf"; without
    // an extension, "Essay" gives "Essay-2".
    if (k > 0) {
      const std::string suffix = PFFormat("-%ld", k);
      candidate = extension.empty() ? PFFormat("%@%@", base, suffix) : PFFormat("%@%@.%@", base, suffix, extension);
    }
    const PFURL destination = trashDirectory->URLByAppendingPathComponent(candidate);
    PFErrorRef copyError;
    // The copy itself shows whether a name is taken, which leaves no gap between a check and the
    // copy.
    if (files.copyItemAtPath(URL_->path(), destination.path(), &copyError)) {
      if (resultingItemURL) *resultingItemURL = destination;
      // Only the copy is unlocked; the stored original stays locked. If unlocking fails, the
      // result is false although the copy exists and resultingItemURL is already set.
      return unlockURL(destination, error);
    }
    // Only a taken name leads to the next candidate; another error, such as a full disk, would
    // recur and is returned at once.
    if (copyError && copyError->domain() == PFPOSIXErrorDomain && copyError->code() == EEXIST) {
      lastError = copyError;
      continue;
    }
    return PFSetError(error, copyError);
  }
  // Reached when all 1000 names, the plain one and -1 to -999, were taken; the caller gets the
  // last "exists" error.
  return PFSetError(error, lastError);
}

bool MXKSharedLink::storedFileLiesInResources() const {
  if (fileType_ != MXKSharedLinkFileTypeFile || !URL_ || !URL_->isFileURL()) return false;
  auto resources = resourceDirectoryURL();
  if (!resources) return false;
  // Both sides resolved, so neither "..", nor a symbolic link leads out.
  char* folder = ::realpath(resources->path().c_str(), nullptr);
  // realpath allocates its result, and returns null for a path that does not exist, which makes
  // the answer false.
  char* file = ::realpath(URL_->path().c_str(), nullptr);
  bool inside = false;
  if (folder && file) {
    // The closing slash keeps a sibling out: without it, a file in "/r/AB2" would pass as lying in
    // "/r/AB".
    const std::string prefix = std::string(folder) + "/";
    struct stat info {};
    // The path is already resolved, so lstat describes the file itself, and S_ISREG rules out
    // folders and devices.
    inside = std::string(file).starts_with(prefix) && ::lstat(file, &info) == 0 && S_ISREG(info.st_mode);
  }
  // free accepts null, so this also holds when either path failed to resolve.
  std::free(folder);
  std::free(file);
  return inside;
}

// True as soon as a link in the chain is missing: the identifiers, the course in the catalog, its
// student list, or the student in that list. A course the catalog does not hold therefore makes
// its links garbage too.
bool MXKSharedLink::isGarbage() const {
  if (!courseIdentifier_ || !studentIdentifier_) return true;
  auto course = mxk_daemonCourseCatalogController().courseWithIdentifier(*courseIdentifier_);
  if (!course) return true;
  const auto& students = course->studentIdentifiers();
  if (!students) return true;
  for (const auto& student : *students)
    if (student == *studentIdentifier_) return false;
  return true;
}

// --- Presentation ---

bool MXKSharedLink::previewImageRequiresBorder() const {
  // Wrapping the constant in an optional compares texts, not pointers, and lets an absent source
  // differ from it, so a preview of unknown origin gets a border.
  return previewImageURL_ && sourceBundleIdentifier_ != std::optional<std::string>(MXKSharedLinkContactsBundleIdentifier);
}

std::shared_ptr<MXKImageDescriptor> MXKSharedLink::previewImageDescriptor() const {
  if (!previewImageURL_) return nullptr;
  return MXKImageDescriptor::descriptorWithURL(previewImageURL_);
}

std::string MXKSharedLink::fileExtension() const {
  // Returns the extension without its dot, taken from the path of a web link as well: one ending
  // in "page.html" gives "html".
  if (!URL_) return "";
  return sharedLinkSplitExtension(PFLastPathComponent(URL_->path())).second;
}

bool MXKSharedLink::canRevealInFilescope() const {
  auto workspace = MXK::P()->workspace();
  return workspace && workspace->supportsRevealingArbitraryFileURLsInFilescope() &&
         fileType_ == MXKSharedLinkFileTypeFile;
}

void MXKSharedLink::revealInFilescope() const {
  // canRevealInFilescope has ruled out a null workspace, which the next line relies on. It looks
  // at the file type and not at the URL, hence the separate check.
  if (!canRevealInFilescope() || !URL_) return;
  MXK::P()->workspace()->revealURLInFilescope(*URL_);
}
