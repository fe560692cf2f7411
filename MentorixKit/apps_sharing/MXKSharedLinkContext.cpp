/*
 * Turns the dictionary of one share into typed values and, on request, into a link that is not yet
 * stored. The readers go through one lookup that gives a null value for an absent key, so a
 * missing entry and one of the wrong kind both come out as nothing. The URL entry alone decides
 * the kind of share: with it the link carries the URL, without it the resource dictionaries
 * describe files to be fetched. Results are not cached; each call reads the dictionary again.
 */
#include "MentorixKit/apps_sharing/MXKSharedLinkContext.h"

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/values/LSKStudentShareUserInfoKeys.h"

MXKSharedLinkContext::MXKSharedLinkContext(PFValue::Dictionary userInfo, std::string studentIdentifier,
                                           FWFControlGroupIdentifierRef courseIdentifier, std::string deviceIdentifier)
    : contextCreationDate_(PFDate::now()),
      userInfo_(std::move(userInfo)),
      studentIdentifier_(std::move(studentIdentifier)),
      courseIdentifier_(std::move(courseIdentifier)),
      deviceIdentifier_(std::move(deviceIdentifier)) {
  // Tests the member, since the parameter has already been moved from.
  PF_PARAMETER_ASSERT(courseIdentifier_);
}

const PFValue& MXKSharedLinkContext::entry(const char* key) const {
  auto found = userInfo_.find(key);
  return found == userInfo_.end() ? PFValue::null() : found->second;
}

std::optional<PFURL> MXKSharedLinkContext::URL() const {
  const PFValue& value = entry(LSKSharedURLUserInfoKey);
  std::optional<PFURL> url;
  if (const auto* text = value.stringValue()) {
    // The raw text is measured before it is parsed, so an overlong one never reaches the parser.
    if (text->size() > MXKSharedLinkManager::kMaximumURLLength) return std::nullopt;
    url = PFURL::URLWithString(*text);
  } else if (const auto* given = value.urlValue()) {
    url = *given;
  }
  // Measured again because a value that came as a URL has not been measured yet, and a parsed one
  // may differ in length from its text. A URL of exactly the maximum length is taken.
  if (url && url->absoluteString().size() > MXKSharedLinkManager::kMaximumURLLength) return std::nullopt;
  return url;
}

std::optional<std::string> MXKSharedLinkContext::displayName() const {
  if (const auto* text = entry(LSKSharedURLDisplayNameUserInfoKey).stringValue())
    return PFStringByCleaningOutsideText(*text, MXKSharedLink::kMaximumDisplayNameCharacters);
  return std::nullopt;
}

std::optional<PFData> MXKSharedLinkContext::imageData() const {
  if (const auto* data = entry(LSKSharedURLPreviewImageDataUserInfoKey).dataValue()) return *data;
  return std::nullopt;
}

std::optional<std::string> MXKSharedLinkContext::sourceBundleIdentifier() const {
  if (const auto* text = entry(LSKSharedURLSourceBundleIdentifierUserInfoKey).stringValue()) return *text;
  return std::nullopt;
}

std::vector<PFValue::Dictionary> MXKSharedLinkContext::resourceDictionaries() const {
  std::vector<PFValue::Dictionary> dictionaries;
  // Elements that are no dictionaries are left out, so the result may be shorter than the array
  // sent.
  if (const auto* array = entry(LSKSharedURLResourcesKey).arrayValue())
    for (const auto& element : *array)
      if (const auto* dictionary = element.dictionaryValue()) dictionaries.push_back(*dictionary);
  return dictionaries;
}

MXKSharedLinkFileType MXKSharedLinkContext::fileType() const {
  // Asks only whether the entry is there, not whether it is valid. A malformed URL is thus still a
  // web link whose URL() is empty, which lets the manager refuse it instead of looking for files.
  return entry(LSKSharedURLUserInfoKey).isNull() ? MXKSharedLinkFileTypeFile : MXKSharedLinkFileTypeURL;
}

std::vector<std::shared_ptr<LSKResource>> MXKSharedLinkContext::resources() const {
  std::vector<std::shared_ptr<LSKResource>> resources;
  for (const auto& dictionary : resourceDictionaries()) {
    // A dictionary that makes no resource is logged and skipped; the others still count.
    if (auto resource = LSKResource::initWithDictionary(dictionary))
      resources.push_back(std::move(resource));
    else
      mxk_lessonaryGeneral().error("Unable to create resource for dictionary %{public}@", PFValue(dictionary));
  }
  return resources;
}

MXKSharedLinkRef MXKSharedLinkContext::makeLink() const {
  const auto type = fileType();
  auto link = std::make_shared<MXKSharedLink>(PFUUID::UUID(), courseIdentifier_, studentIdentifier_,
                                              contextCreationDate_, displayName(), type,
                                              type == MXKSharedLinkFileTypeURL ? URL() : std::nullopt, false,
                                              sourceBundleIdentifier());
  // A preview that cannot be taken in costs the link only its picture. Since a preview may be kept
  // by now, a caller that does not store the link has to purge its resources.
  if (auto preview = imageData()) {
    PFErrorRef error;
    if (!link->ingestPreviewImageData(*preview, &error))
      mxk_lessonaryGeneral().error("Failed to ingest preview image into link. Error: %{public}@",
                                   PFVerboseDescription(error));
  }
  return link;
}

std::string MXKSharedLinkContext::description() const {
  auto url = URL();
  std::string resourceList;
  // Builds the resources anew, so describing a context can log their creation errors again.
  for (const auto& resource : resources()) resourceList += (resourceList.empty() ? "" : ", ") + resource->description();
  return PFFormat("<%@: %p { URL = %@, resources = (%@), contextCreationDate = %@ }>", className(),
                  static_cast<const void*>(this), url ? url->absoluteString() : std::string("(null)"), resourceList,
                  contextCreationDate_.description());
}
