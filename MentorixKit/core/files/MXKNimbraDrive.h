#pragma once
// The cloud-documents drive on this machine: the local folder
// "$LESSONARY_HOME/Library/Mobile Documents/com~vorel~lessonary". Its account lives in the folder's ".account"
// file (a property list with "signedIn" and "identityToken"); the drive is
// available while an account is signed in with a token. Each item has a
// download state, kept as an extended attribute; an item without one is
// current (its newest version is here). A download under way is the state
// "downloading" with the percentage reached.
//
// Starting a download makes the item current at once: the drive's folder
// already holds the contents. A test that wants to see a download under way
// installs a download hook: the item is then marked downloading at 0 % and
// the hook is handed its path, and moves it on itself.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"

class MXKNimbraDrive {
 public:
  enum class ItemStatus { Current, Downloaded, NotDownloaded, Downloading };
  using DownloadHook = std::function<void(const std::string& path)>;

  static std::string folder();
  static std::string accountPath();
  // The signed-in account's identity token, or nothing (no account, signed
  // out, unreadable or malformed account file).
  static std::optional<PFData> identityToken();
  // Records the account (creating the folder); the stand-in for signing in and out.
  [[nodiscard]] static bool writeAccount(bool signedIn, const PFData& identityToken, PFErrorRef* error = nullptr);

  // Whether `path` lies inside the drive's folder.
  static bool containsPath(std::string_view path);
  static std::optional<ItemStatus> statusOfItem(std::string_view path);
  [[nodiscard]] static bool setStatusOfItem(std::string_view path, ItemStatus status, PFErrorRef* error = nullptr);
  // The percentage (0 to 100) of a download under way; nothing otherwise.
  static std::optional<double> downloadPercentageOfItem(std::string_view path);
  // Marks the item as downloading, at `percentage` (clamped to 0...100).
  [[nodiscard]] static bool setDownloadingItem(std::string_view path, double percentage, PFErrorRef* error = nullptr);
  // Asks for the item's contents: current at once, or, with a hook
  // installed, downloading at 0 % and handed to the hook (on the caller's
  // thread, after the mark is written). An item that is current or
  // downloaded already stays as it is.
  [[nodiscard]] static bool startDownloadingItem(std::string_view path, PFErrorRef* error = nullptr);
  // Process-wide; an empty hook restores the default. Tests only.
  static void setDownloadHook(DownloadHook hook);
  // The status as a resource value (PFURLUbiquitousItemDownloadingStatus…).
  static const char* statusValue(ItemStatus status);
};
