#pragma once
// Resource values of a file: facts about the item read (and a few written)
// by key, the way file URLs answer them. A key that the item has no value for
// is left out of the result; unknown keys are ignored.

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

// Keys (their values are the names peers use).
inline constexpr const char* PFURLCreationDateKey = "NSURLCreationDateKey";                      // date (birth time)
inline constexpr const char* PFURLIsDirectoryKey = "NSURLIsDirectoryKey";                        // bool
inline constexpr const char* PFURLIsRegularFileKey = "NSURLIsRegularFileKey";                    // bool
// Integer, only for an item marked for document versioning (PFDocumentIdentity.h).
inline constexpr const char* PFURLDocumentIdentifierKey = "NSURLDocumentIdentifierKey";
inline constexpr const char* PFURLIsSymbolicLinkKey = "NSURLIsSymbolicLinkKey";                  // bool
inline constexpr const char* PFURLContentModificationDateKey = "NSURLContentModificationDateKey";  // date, settable
inline constexpr const char* PFURLLocalizedNameKey = "NSURLLocalizedNameKey";                    // string
inline constexpr const char* PFURLNameKey = "NSURLNameKey";                                      // string
inline constexpr const char* PFURLPathKey = "_NSURLPathKey";                                     // string
inline constexpr const char* PFURLFileSizeKey = "NSURLFileSizeKey";                              // integer, files only
inline constexpr const char* PFURLHasHiddenExtensionKey = "NSURLHasHiddenExtensionKey";          // bool, settable
// Cloud items (answered by the layer that knows the cloud folder).
inline constexpr const char* PFURLIsUbiquitousItemKey = "NSURLIsUbiquitousItemKey";
inline constexpr const char* PFURLUbiquitousItemDownloadingStatusKey = "NSURLUbiquitousItemDownloadingStatusKey";
inline constexpr const char* PFURLUbiquitousItemDownloadingStatusCurrent = "NSURLUbiquitousItemDownloadingStatusCurrent";
inline constexpr const char* PFURLUbiquitousItemDownloadingStatusDownloaded =
    "NSURLUbiquitousItemDownloadingStatusDownloaded";
inline constexpr const char* PFURLUbiquitousItemDownloadingStatusNotDownloaded =
    "NSURLUbiquitousItemDownloadingStatusNotDownloaded";

// The values of `keys` for the item at `path` (links not followed); nothing
// with the file error when the item cannot be read.
std::optional<PFValue::Dictionary> PFResourceValuesForKeys(std::string_view path, const std::vector<std::string>& keys,
                                                           PFErrorRef* error = nullptr);
// Sets the content modification date and the hidden-extension flag; any
// other key present is refused with ENOTSUP (naming the key) before anything
// is changed, and so is a value of the wrong kind (EINVAL).
[[nodiscard]] bool PFSetResourceValues(std::string_view path, const PFValue::Dictionary& values, PFErrorRef* error = nullptr);

// The name to show for the item: its last path component, without the
// extension when the extension is hidden.
std::string PFDisplayNameAtPath(std::string_view path);
