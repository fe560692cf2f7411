#pragma once
// The cloud-documents drive on this machine: the local folder
// "$LESSONARY_HOME/Library/Mobile Documents/com~vorel~lessonary". Its account lives in the folder's ".account"
// file (a property list with "signedIn" and "identityToken"); the drive is
// available while an account is signed in with a token. Each item has a
// download state, kept as an extended attribute; an item without one is
// current (its newest version is here).

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"

class MXKNimbraDrive {
 public:
  enum class ItemStatus { Current, Downloaded, NotDownloaded };

  static std::string folder();
  static std::string accountPath();
  // The signed-in account's identity token, or nothing (no account, signed
  // out, unreadable or malformed account file).
  static std::optional<PFData> identityToken();
  // Records the account (creating the folder); the stand-in for signing in and out.
  static bool writeAccount(bool signedIn, const PFData& identityToken, PFErrorRef* error = nullptr);

  // Whether `path` lies inside the drive's folder.
  static bool containsPath(std::string_view path);
  static std::optional<ItemStatus> statusOfItem(std::string_view path);
  static bool setStatusOfItem(std::string_view path, ItemStatus status, PFErrorRef* error = nullptr);
  // The status as a resource value (PFURLUbiquitousItemDownloadingStatus…).
  static const char* statusValue(ItemStatus status);
};
