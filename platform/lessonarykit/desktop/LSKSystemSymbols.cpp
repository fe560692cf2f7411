/*
 * Finds pictures for symbol names in the desktop's icon theme. A symbol is looked up in a fixed
 * table of icon names, those names are searched for in the theme, and the SVG file found is drawn
 * at one fixed size. The results, misses included, stay in a map that lives as long as the process
 * and is guarded by a mutex; the table and the theme are read without a lock, as neither changes
 * once made.
 */
#include "platform/lessonarykit/desktop/LSKSystemSymbols.h"

#include <map>
#include <mutex>

#include "platform/lessonarykit/desktop/LSKIconTheme.h"
#include "platform/lessonarykit/desktop/LSKSVGImage.h"

namespace {

// Each symbol the libraries name and the freedesktop icons that show the
// same thing. The symbols left out (most mascots: a globe on a stand, a
// theatre mask) have drawings of their own in MentorixKit's bundle.
const std::map<std::string, std::vector<std::string>>& table() {
  // The icon names of an entry are in order of preference. They are written without "-symbolic",
  // which themeIconNames adds. Should a key be entered twice, the map keeps one entry and drops
  // the other without a word.
  static const std::map<std::string, std::vector<std::string>> names = {
      {"arrow.forward.circle", {"go-next"}},
      {"arrow.up.doc", {"document-open", "system-file-manager"}},
      {"arrow.uturn.backward.circle", {"edit-undo"}},
      {"battery.25", {"battery-level-20", "battery-low"}},
      {"beamcastvideo", {"display-projector", "video-display"}},
      {"bell.slash", {"notifications-disabled"}},
      {"binoculars", {"system-search", "edit-find"}},
      {"book.closed.fill", {"accessories-dictionary"}},
      {"brovia", {"web-browser"}},
      {"calculator.fill", {"accessories-calculator"}},
      {"checkmark", {"object-select"}},
      {"checkmark.circle", {"emblem-ok"}},
      {"checkmark.circle.fill", {"emblem-ok", "emblem-default"}},
      {"chevron.down", {"pan-down", "go-down"}},
      {"chevron.left", {"pan-start", "go-previous"}},
      {"chevron.left.circle", {"go-previous"}},
      {"chevron.right", {"pan-end", "go-next"}},
      {"chevron.right.circle", {"go-next"}},
      {"chevron.up", {"pan-up", "go-up"}},
      {"circle.grid.2x2", {"view-app-grid"}},
      {"circlebadge.2", {"view-dual"}},
      {"doc", {"text-x-generic", "x-office-document"}},
      {"doc.badge.gearshape", {"document-properties"}},
      {"doc.badge.plus", {"document-new"}},
      {"doc.on.doc", {"edit-copy"}},
      {"ellipsis", {"view-more-horizontal", "view-more"}},
      {"ellipsis.circle", {"view-more-horizontal", "open-menu"}},
      {"exclamationmark.circle", {"dialog-error", "dialog-warning"}},
      {"eye.slash", {"view-conceal"}},
      {"folder", {"folder"}},
      {"forward.fill", {"media-seek-forward"}},
      {"house.fill", {"user-home", "go-home"}},
      {"key", {"dialog-password", "channel-secure"}},
      {"laptopcomputer", {"computer"}},
      {"list.bullet", {"view-list-bullet", "view-list"}},
      {"lock", {"changes-prevent", "system-lock-screen"}},
      {"lock.open", {"changes-allow"}},
      {"minus.circle", {"list-remove"}},
      {"nimbra.and.arrow.down", {"network-receive"}},
      {"nimbra.and.arrow.up", {"network-transmit"}},
      {"nimbra.slash", {"network-offline", "network-wireless-offline"}},
      {"pause.fill", {"media-playback-pause"}},
      {"pencil", {"document-edit"}},
      {"pencil.line", {"document-edit"}},
      {"person.2", {"system-users"}},
      {"person.2.crop.square.stack", {"system-users"}},
      {"person.2.fill", {"system-users"}},
      {"person.crop.circle", {"avatar-default"}},
      {"person.crop.circle.badge.checkmark", {"user-available", "avatar-default"}},
      {"person.crop.circle.badge.minus", {"system-switch-user", "avatar-default"}},
      {"person.crop.circle.badge.plus", {"contact-new"}},
      {"person.crop.rectangle", {"user-info"}},
      {"person.crop.square", {"avatar-default"}},
      {"person.nimbra", {"preferences-desktop-remote-desktop"}},
      {"play.fill", {"media-playback-start"}},
      {"plus", {"list-add"}},
      {"plus.circle", {"list-add"}},
      {"plus.square.on.square", {"tab-new", "edit-copy"}},
      {"questionmark.app.dashed", {"image-missing", "dialog-question"}},
      {"rectangle.badge.person.crop", {"send-to"}},
      {"rectangle.grid.2x2", {"view-grid"}},
      {"slatex", {"computer-apple-ipad", "tablet"}},
      {"speaker.slash", {"audio-volume-muted"}},
      {"square.and.arrow.up", {"document-send", "send-to"}},
      {"square.grid.2x2", {"view-grid"}},
      {"square.stack.3d.up.fill", {"view-app-grid"}},
      {"timer", {"alarm", "appointment-soon"}},
      {"trash", {"user-trash", "edit-delete"}},
      {"tray", {"emblem-shared", "mail-send-receive"}},
      {"undo", {"edit-undo"}},
      {"xmark", {"window-close"}},
      {"xmark.circle", {"process-stop", "window-close"}},
  };
  return names;
}

}  // namespace

// All symbolic names come before the first plain one, so a symbolic second choice beats a
// full-colour first choice. "chevron.down" gives pan-down-symbolic, go-down-symbolic, pan-down,
// go-down.
std::vector<std::string> LSKSystemSymbols::themeIconNames(const std::string& symbol) {
  std::vector<std::string> names;
  auto found = table().find(symbol);
  if (found == table().end()) return names;
  // The symbolic form draws as a mask in one colour, as symbols do; the
  // full-colour icon only where the theme has no symbolic one.
  for (const auto& name : found->second) names.push_back(name + "-symbolic");
  for (const auto& name : found->second) names.push_back(name);
  return names;
}

std::optional<std::string> LSKSystemSymbols::themeIconPath(const std::string& symbol, const LSKIconTheme& theme) {
  const auto names = themeIconNames(symbol);
  if (names.empty()) return std::nullopt;
  // Only SVG is asked for, because the path goes on to the SVG drawing code; the default
  // extensions would let a PNG file through.
  return theme.lookupIcon(names, kPictureSide, {"svg"});
}

// Looks in the cache, then draws without holding the lock, so that slow file reading and rendering
// do not hold up threads asking for other symbols. The lock is taken again only to store the
// result.
PFImageRef LSKSystemSymbols::pictureOfSymbol(const std::string& symbol) {
  static std::mutex mutex;
  static auto* pictures = new std::map<std::string, PFImageRef>;  // lives for the process
  {
    std::lock_guard lock(mutex);
    auto found = pictures->find(symbol);
    // A stored null counts as an answer too: a symbol without a picture is not searched for again,
    // even if an icon is installed while the process runs.
    if (found != pictures->end()) return found->second;
  }
  // Made at the first cache miss and never deleted, so it stays valid for threads still running
  // while the process exits.
  static const LSKIconTheme* const theme = new LSKIconTheme(kThemeName, LSKIconTheme::defaultBaseFolders());
  PFImageRef picture;
  if (auto path = themeIconPath(symbol, *theme)) picture = LSKImageWithSVGFile(*path, kPictureSide);
  std::lock_guard lock(mutex);
  // Two threads may have drawn the same symbol at the same time. emplace leaves an existing entry
  // alone, so both return the picture that was stored first.
  return pictures->emplace(symbol, picture).first->second;
}
