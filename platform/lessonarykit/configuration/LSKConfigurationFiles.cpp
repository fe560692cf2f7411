/*
 * Loads a property-list file from disk and hands back the dictionary at its root. Bytes come from
 * the file manager, go through the property-list parser, and the dictionary is moved out to the
 * caller. Absence and failure both return nothing, so a caller tells them apart only by whether
 * the error was set.
 */
#include "platform/lessonarykit/configuration/LSKConfigurationFiles.h"

#include <cerrno>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"

namespace {
constexpr long kFileReadCorruptFileError = 259;
// Upper bound handed to the read: 16 shifted left by 20 is 16,777,216 bytes (16 MiB).
constexpr std::size_t kMaxConfigurationBytes = 16u << 20;
}  // namespace

std::string LSKConfigurationDirectory() {
  return PFPathByAppendingComponent(PFFileManager::defaultManager().libraryDirectory(), "Configuration");
}

std::optional<PFValue::Dictionary> LSKReadConfigurationFile(const std::string& path, PFErrorRef* error) {
  PFErrorRef readError;
  auto bytes = PFFileManager::defaultManager().contentsAtPath(path, kMaxConfigurationBytes, &readError);
  if (!bytes) {
    // The caller's error stays untouched here, so it must be empty before the call for the check
    // afterwards to mean anything.
    if (readError && readError->code() == ENOENT) return std::nullopt;
    PFSetError(error, readError);
    return std::nullopt;
  }
  auto value = PFPropertyList::propertyListWithData(*bytes);
  if (!value || !value->isDictionary()) {
    PFValue::Dictionary userInfo{
        {PFLocalizedDescriptionKey,
         "The file \u201c" + PFLastPathComponent(path) + "\u201d couldn\u2019t be opened because it isn\u2019t in the correct format."},
        {PFFilePathErrorKey, path}};
    // Only a failed parse has an underlying error to attach; a list that parses but has, say, an
    // array at its root does not.
    if (!value) userInfo[PFUnderlyingErrorKey] = PFErrorValue(value.error());
    PFSetError(error, PFError::errorWithDomain(PFCocoaErrorDomain, kFileReadCorruptFileError, std::move(userInfo)));
    return std::nullopt;
  }
  return std::move(*value.value().dictionaryValue());
}
