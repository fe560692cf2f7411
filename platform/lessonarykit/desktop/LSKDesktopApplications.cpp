/*
 * Lists the desktop applications of this computer, finds and reads their PNG icons, and answers a
 * client's requests about them. GIO is reached through a table of function pointers filled on
 * first use; without it the lists come back empty and the single lookups return nothing. The
 * installed list becomes plain records, which are turned into info dictionaries or, with the icon
 * file read, into full application records. One shared service holds the cached list, the open
 * subscriptions and the folder watches behind the three request handlers. A folder change, or a
 * call of the function returned at installation, makes it read the source again, compare and
 * notify.
 */
#include "platform/lessonarykit/desktop/LSKDesktopApplications.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileEventSource.h"
#include "platform/foundation/PFLoadedLibrary.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFUnseenLibraryAccesses.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskSession.h"
#include "platform/lessonarykit/values/LSKApplicationInfo.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/requests/LSKDevicePropertyNotificationSubscriptionRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"

namespace {
// GIO and the libraries it brings (GLib, GObject, libmount, SELinux's, PCRE)
// are loaded when this computer's apps or icons are first asked for, not at
// every program's start: the tool never asks. Once for the process, never
// unloaded.
struct GIOLibrary {
  // decltype only takes the type from GIO's headers and does not use the function, so none of
  // these members makes the program link to the library.
  decltype(&g_app_info_get_all) app_info_get_all = nullptr;
  decltype(&g_app_info_get_display_name) app_info_get_display_name = nullptr;
  decltype(&g_app_info_get_icon) app_info_get_icon = nullptr;
  decltype(&g_app_info_get_id) app_info_get_id = nullptr;
  decltype(&g_app_info_should_show) app_info_should_show = nullptr;
  decltype(&g_desktop_app_info_get_string) desktop_app_info_get_string = nullptr;
  decltype(&g_desktop_app_info_get_type) desktop_app_info_get_type = nullptr;
  decltype(&g_desktop_app_info_new_from_filename) desktop_app_info_new_from_filename = nullptr;
  decltype(&g_file_get_path) file_get_path = nullptr;
  decltype(&g_file_icon_get_file) file_icon_get_file = nullptr;
  decltype(&g_file_icon_get_type) file_icon_get_type = nullptr;
  decltype(&g_file_info_get_icon) file_info_get_icon = nullptr;
  decltype(&g_file_new_for_path) file_new_for_path = nullptr;
  decltype(&g_file_query_info) file_query_info = nullptr;
  decltype(&g_free) free = nullptr;
  decltype(&g_get_system_data_dirs) get_system_data_dirs = nullptr;
  decltype(&g_get_user_data_dir) get_user_data_dir = nullptr;
  decltype(&g_list_free_full) list_free_full = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_themed_icon_get_names) themed_icon_get_names = nullptr;
  decltype(&g_themed_icon_get_type) themed_icon_get_type = nullptr;
  decltype(&g_type_check_instance_is_a) type_check_instance_is_a = nullptr;
  // Stays false until gio() has finished binding. The pointers above may be null while it is
  // false, so functions that start work with GIO test it first.
  bool loaded = false;
};

// The static local runs its initializer once, even if several threads arrive together, and every
// later call returns the same table. A failed load is therefore kept as well: it is logged once
// and not tried again.
const GIOLibrary& gio() {
  static const GIOLibrary library = [] {
    GIOLibrary library;
    // GIO names GObject and GLib, whose functions it finds too.
    PFLoadedLibrary loaded("libgio-2.0.so.0");
    // The compiler cannot check the text of a symbol against the type of its pointer. When adding
    // a function, the member's decltype and the name given here must be the same function.
    loaded.bind(library.app_info_get_all, "g_app_info_get_all");
    loaded.bind(library.app_info_get_display_name, "g_app_info_get_display_name");
    loaded.bind(library.app_info_get_icon, "g_app_info_get_icon");
    loaded.bind(library.app_info_get_id, "g_app_info_get_id");
    loaded.bind(library.app_info_should_show, "g_app_info_should_show");
    loaded.bind(library.desktop_app_info_get_string, "g_desktop_app_info_get_string");
    loaded.bind(library.desktop_app_info_get_type, "g_desktop_app_info_get_type");
    loaded.bind(library.desktop_app_info_new_from_filename, "g_desktop_app_info_new_from_filename");
    loaded.bind(library.file_get_path, "g_file_get_path");
    loaded.bind(library.file_icon_get_file, "g_file_icon_get_file");
    loaded.bind(library.file_icon_get_type, "g_file_icon_get_type");
    loaded.bind(library.file_info_get_icon, "g_file_info_get_icon");
    loaded.bind(library.file_new_for_path, "g_file_new_for_path");
    loaded.bind(library.file_query_info, "g_file_query_info");
    loaded.bind(library.free, "g_free");
    loaded.bind(library.get_system_data_dirs, "g_get_system_data_dirs");
    loaded.bind(library.get_user_data_dir, "g_get_user_data_dir");
    loaded.bind(library.list_free_full, "g_list_free_full");
    loaded.bind(library.object_unref, "g_object_unref");
    loaded.bind(library.themed_icon_get_names, "g_themed_icon_get_names");
    loaded.bind(library.themed_icon_get_type, "g_themed_icon_get_type");
    loaded.bind(library.type_check_instance_is_a, "g_type_check_instance_is_a");
    library.loaded = loaded.isUsable();
    if (!library.loaded) {
      static const PFLogger log("com.vorel.lessonary", "DesktopApplications");
      log.error("This computer's apps cannot be read: %{public}@", loaded.problem());
    }
    return library;
  }();
  return library;
}

// G_TYPE_CHECK_INSTANCE_TYPE through the loaded library.
bool isInstanceOf(const void* instance, GType type) {
  // Null counts as an instance of nothing, so callers may pass a pointer they have not tested. The
  // const_cast is there because GLib's function takes a non-const instance.
  return instance != nullptr &&
         gio().type_check_instance_is_a(static_cast<GTypeInstance*>(const_cast<void*>(instance)), type) != FALSE;
}

// The user's own data folder comes first and the system folders follow in GLib's order, and the
// icon search takes this order as precedence. The strings belong to GLib, so they are copied and
// not freed. Without GIO the result is empty and loops over it do nothing.
std::vector<std::string> desktopDataFolders() {
  std::vector<std::string> folders;
  if (!gio().loaded) return folders;
  if (const char* home = gio().get_user_data_dir()) folders.emplace_back(home);
  for (const char* const* dirs = gio().get_system_data_dirs(); dirs && *dirs; ++dirs) folders.emplace_back(*dirs);
  return folders;
}

// The limit is inclusive: with 1048576, a file of exactly that many bytes passes and one of
// 1048577 does not. stat follows symbolic links, so a link to a regular file counts as one.
bool desktopRegularFileOfAtMost(const std::string& path, std::size_t limit) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= limit;
}

// An app's icon ("apps", in the hicolor theme or the pixmaps) or a file
// type's ("mimetypes", in hicolor or the desktop's Adwaita).
std::optional<std::string> desktopThemedIconPath(const std::string& name, const char* category = "apps") {
  // A themed name is one file name; anything with a path separator is not.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
  // This is an order of preference, not of size: the first size that has a file wins. The folder
  // loop is outside it, so a 48x48 icon in the user's folder is taken before a 128x128 one in a
  // system folder.
  static const char* const kSizes[] = {"128x128", "96x96", "64x64", "256x256", "48x48", "512x512"};
  // Compared as string views because == on two char pointers would compare addresses, not text.
  const bool apps = std::string_view(category) == "apps";
  for (const auto& folder : desktopDataFolders()) {
    for (const char* theme : {"hicolor", "Adwaita"}) {
      if (apps && std::string_view(theme) != "hicolor") continue;
      for (const char* size : kSizes) {
        // For the name "editor" under /usr/share, the first path tried is
        // /usr/share/icons/hicolor/128x128/apps/editor.png.
        std::string path = folder + "/icons/" + theme + "/" + size + "/" + category + "/" + name + ".png";
        if (desktopRegularFileOfAtMost(path, LSKDesktopApplications::kMaximumIconBytes)) return path;
      }
    }
    // Pixmaps serve applications only. They are tried after the current folder's themed sizes but
    // before the next data folder.
    if (!apps) continue;
    std::string pixmap = folder + "/pixmaps/" + name + ".png";
    if (desktopRegularFileOfAtMost(pixmap, LSKDesktopApplications::kMaximumIconBytes)) return pixmap;
  }
  return std::nullopt;
}

// Gives the path of a PNG for the entry's icon, which GIO holds either as a file or as a list of
// theme names. The icon belongs to info and is not released here.
std::optional<std::string> desktopIconPath(GAppInfo* info) {
  GIcon* icon = gio().app_info_get_icon(info);
  if (!icon) return std::nullopt;
  if (isInstanceOf(icon, gio().file_icon_get_type())) {
    // A file icon is decided in this branch alone: if its file does not qualify, there is no
    // search by theme name. The GFile belongs to the icon, but the path string is a new allocation
    // that has to be freed. The path is null when the file has no local one.
    GFile* file = gio().file_icon_get_file(reinterpret_cast<GFileIcon*>(icon));
    char* path = file ? gio().file_get_path(file) : nullptr;
    std::optional<std::string> result;
    if (path) {
      std::string text(path);
      // The suffix test is case-sensitive, and the length test asks for at least one character
      // before ".png".
      if (text.size() > 4 && text.compare(text.size() - 4, 4, ".png") == 0 &&
          desktopRegularFileOfAtMost(text, LSKDesktopApplications::kMaximumIconBytes))
        result = std::move(text);
    }
    // g_free accepts null, so the case without a path needs no branch of its own.
    gio().free(path);
    return result;
  }
  if (isInstanceOf(icon, gio().themed_icon_get_type())) {
    // The names form a null-terminated list with the preferred one first, so the first name that
    // leads to a file ends the search.
    for (const char* const* names = gio().themed_icon_get_names(reinterpret_cast<GThemedIcon*>(icon)); names && *names; ++names)
      if (auto path = desktopThemedIconPath(*names)) return path;
  }
  return std::nullopt;
}

std::optional<PFData> desktopReadIcon(const std::string& path) {
  // Checked again although the path came from a search, because the file may have grown or gone
  // since then.
  if (!desktopRegularFileOfAtMost(path, LSKDesktopApplications::kMaximumIconBytes)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The length test comes first so that the four index reads stay in range. It also refuses
  // anything shorter than the eight-byte PNG signature, whatever the file's extension says.
  if (bytes.size() < 8 || bytes[0] != 0x89 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G') return std::nullopt;
  return PFData(std::move(bytes));
}

// What the list shows of one entry: its name, version and icon as the entry gives them.
LSKDesktopApplication desktopApplication(GAppInfo* info, std::string bundleIdentifier) {
  LSKDesktopApplication application;
  // Set before the name, because the name falls back to this member and the parameter is empty
  // once moved from.
  application.bundleIdentifier = std::move(bundleIdentifier);
  const char* name = gio().app_info_get_display_name(info);
  application.displayName = name && *name ? name : application.bundleIdentifier;
  if (isInstanceOf(info, gio().desktop_app_info_get_type())) {
    // GIO returns a new string here, or null when the entry lacks the key, so a string that was
    // returned is freed even when it is empty. An empty version leaves the field unset instead of
    // storing "".
    if (char* version = gio().desktop_app_info_get_string(reinterpret_cast<GDesktopAppInfo*>(info), "X-AppVersion")) {
      if (*version) application.shortVersionString = std::string(version);
      gio().free(version);
    }
  }
  application.iconPath = desktopIconPath(info);
  return application;
}

// What the stand-in answers from, with the open subscriptions.
struct DesktopApplicationsService {
  LSKDesktopApplications::Source source;
  std::vector<LSKDesktopApplication> applications;
  // Tells a list that has not been read yet from one that was read and is empty; testing
  // applications.empty() would read the source again on each request.
  bool loaded = false;
  // Held weakly, so a subscription does not keep its operation alive. Expired and finished ones
  // are dropped in reload() when the list has changed.
  std::vector<std::weak_ptr<KXTTaskOperation>> subscriptions;
  // Also marks whether watching has begun: watchFolders() does nothing once there is an entry.
  std::vector<PFCancelableRef> watches;

  // Reads the source on first need and then serves the cached list until reload() replaces it. The
  // reference is to the member itself, so its elements must not be used across a reload.
  const std::vector<LSKDesktopApplication>& current() {
    if (!loaded) {
      applications = source();
      loaded = true;
    }
    return applications;
  }

  void watchFolders(const std::shared_ptr<DesktopApplicationsService>& self) {
    if (!watches.empty()) return;
    // The callback holds the service weakly. A strong pointer would let the service own a watch
    // whose callback owns the service, and neither would be released.
    std::weak_ptr<DesktopApplicationsService> weak = self;
    for (const auto& folder : LSKDesktopApplications::applicationFolders()) {
      auto watch = PFFileEventSource::watchPath(folder, PFFileEventSource::Write | PFFileEventSource::ChildChanged,
                                                [weak](std::uint32_t) {
                                                  if (auto service = weak.lock()) service->reload();
                                                });
      // A folder that cannot be watched, for instance because it does not exist, is skipped and
      // the others still count. If none could be watched, the next subscription tries again.
      if (watch.ok()) watches.push_back(watch.value());
    }
  }

  void reload() {
    // Taken before the source is read again. If nothing was loaded yet, current() loads it now, so
    // the comparison is between two fresh reads and normally finds no change.
    auto before = LSKDesktopApplications::applicationInfoDictionaries(current());
    applications = source();
    auto now = LSKDesktopApplications::applicationInfoDictionaries(applications);
    // The dictionaries carry no icon path, so a changed icon alone sends no notification. The
    // cached list has been replaced by then, and a later application fetch uses the new path.
    if (now == before) return;
    std::erase_if(subscriptions, [](const auto& weak) {
      auto operation = weak.lock();
      return !operation || operation->isFinished();
    });
    // Told to the subscriber's whole session, as a device tells its teacher.
    for (const auto& weak : subscriptions) {
      // Locking keeps the operation alive while its session is used. The session may be absent or
      // no longer valid, and such a subscriber is passed over.
      auto operation = weak.lock();
      auto session = operation ? operation->session() : nullptr;
      if (session && session->isValid())
        session->postNotificationWithName(LSKDevicePropertiesDidChangeNotificationName,
                                          {{LSKDeviceInstalledApplicationInfoKey, PFValue(now)}});
    }
  }
};
}  // namespace

// A data folder /usr/share gives /usr/share/applications. Without GIO there are no folders, and so
// no watches.
std::vector<std::string> LSKDesktopApplications::applicationFolders() {
  std::vector<std::string> folders;
  for (const auto& folder : desktopDataFolders()) folders.push_back(folder + "/applications");
  return folders;
}

std::vector<LSKDesktopApplication> LSKDesktopApplications::installedApplications() {
  if (!gio().loaded) return {};
  std::vector<LSKDesktopApplication> applications;
  std::set<std::string> seen;
  // Declared outside the block so that the guard inside covers the listing call alone and ends
  // before the entries are read.
  GList* all = nullptr;
  {
    // GIO lists from caches of the application folders that its own thread
    // drops, under GLib's lock, once a folder changes.
    const PFUnseenLibraryAccesses unseen;
    all = gio().app_info_get_all();
  }
  for (GList* item = all; item; item = item->next) {
    GAppInfo* info = reinterpret_cast<GAppInfo*>(item->data);
    // An entry may have no identifier, and nothing could be fetched by one, so it is left out
    // together with the entries that ask not to be shown.
    const char* identifier = gio().app_info_get_id(info);
    if (!identifier || !gio().app_info_should_show(info)) continue;
    std::string bundleIdentifier(identifier);
    // ".desktop" is 8 characters long: "editor.desktop" has 14 and is cut to 6, "editor". An
    // identifier that is only ".desktop" stays whole instead of becoming empty.
    if (bundleIdentifier.size() > 8 && bundleIdentifier.ends_with(".desktop"))
      bundleIdentifier.resize(bundleIdentifier.size() - 8);
    // The first entry with an identifier wins, so each identifier occurs once in the result.
    if (bundleIdentifier.empty() || !seen.insert(bundleIdentifier).second) continue;
    applications.push_back(desktopApplication(info, std::move(bundleIdentifier)));
  }
  // Frees the list and drops its reference to each entry. This has to follow the loop, which
  // borrows the entries; the records made there hold their own copies of the text.
  gio().list_free_full(all, gio().object_unref);
  // reload() compares lists position by position, so a fixed order keeps a mere reshuffling by GIO
  // from looking like a change. As identifiers are unique, the order has no ties.
  std::sort(applications.begin(), applications.end(),
            [](const auto& a, const auto& b) { return a.bundleIdentifier < b.bundleIdentifier; });
  return applications;
}

// Keeps the order of the input, on which the comparison in reload() relies. The icon is not part
// of these dictionaries.
PFValue::Array LSKDesktopApplications::applicationInfoDictionaries(const std::vector<LSKDesktopApplication>& applications) {
  PFValue::Array infos;
  for (const auto& application : applications)
    infos.emplace_back(LSKApplicationInfo(application.bundleIdentifier, application.shortVersionString, std::nullopt,
                                          application.displayName)
                           .dictionaryRepresentation());
  return infos;
}

std::shared_ptr<LSKApplication> LSKDesktopApplications::applicationRecord(const LSKDesktopApplication& application) {
  auto record = std::make_shared<LSKApplication>();
  record->setBundleIdentifier(application.bundleIdentifier);
  record->setName(application.displayName);
  record->setShortVersionString(application.shortVersionString);
  // The icon file is read here and not when the list is built, so only records that are asked for
  // cost a read. A file that no longer passes the checks gives a record without icon data.
  if (application.iconPath) record->setIconData(desktopReadIcon(*application.iconPath));
  return record;
}

std::function<void()> LSKDesktopApplications::installInLearnerdStandIn(LSKLearnerdStandIn& standIn, Source source) {
  // The three handlers share ownership of the service, so it lives as long as one of them is
  // installed.
  auto service = std::make_shared<DesktopApplicationsService>();
  service->source = source ? std::move(source) : Source(&LSKDesktopApplications::installedApplications);
  standIn.setHandlerForRequestClassName("LSKFetchDevicePropertiesRequest", [service](const auto& operation) {
    // A request of another type gives null and is treated like one without keys: the operation
    // still ends with a result, which is then empty.
    auto* request = dynamic_cast<const LSKFetchDevicePropertiesRequest*>(operation->request().get());
    auto result = std::make_shared<LSKFetchDevicePropertiesResultObject>();
    const auto keys = request ? request->propertyKeys().value_or(std::vector<std::string>{}) : std::vector<std::string>{};
    // This computer reports only its installed apps; a fetch without that
    // key gets an answer without it.
    if (std::find(keys.begin(), keys.end(), LSKDeviceInstalledApplicationInfoKey) != keys.end())
      // A well-typed value of the key's own kind: it cannot be refused.
      (void)result->setValueForPropertyKey(PFValue(applicationInfoDictionaries(service->current())),
                                     LSKDeviceInstalledApplicationInfoKey);
    operation->endOperationWithResultObject(result);
  });
  standIn.setHandlerForRequestClassName("LSKDevicePropertyNotificationSubscriptionRequest",
                                        [service](const auto& operation) {
                                          // Runs until the client cancels it.
                                          service->subscriptions.push_back(operation);
                                          // Watching starts with the first subscription, so a
                                          // client that only fetches sets up no watches.
                                          service->watchFolders(service);
                                        });
  standIn.setHandlerForRequestClassName("LSKFetchApplicationsRequest", [service](const auto& operation) {
    auto* request = dynamic_cast<const LSKFetchApplicationsRequest*>(operation->request().get());
    // Unlike the property fetch, this one needs its parameter: a request without identifiers ends
    // with an error, while an empty list of them is answered with no records.
    if (!request || !request->bundleIdentifiers())
      return operation->endOperationWithError(LSKInvalidParameterError("bundleIdentifiers"));
    LSKFetchApplicationsResultObject::ApplicationsByIdentifier records;
    // As a set, repeated identifiers collapse into one. An identifier that matches no application
    // is simply absent from the answer, not an error.
    const std::set<std::string> wanted(request->bundleIdentifiers()->begin(), request->bundleIdentifiers()->end());
    for (const auto& application : service->current())
      if (wanted.contains(application.bundleIdentifier))
        records[application.bundleIdentifier] = applicationRecord(application);
    auto result = std::make_shared<LSKFetchApplicationsResultObject>();
    result->setApplicationsByIdentifier(std::move(records));
    operation->endOperationWithResultObject(result);
  });
  // The returned function does not keep the service alive: once the handlers are gone, calling it
  // does nothing.
  std::weak_ptr<DesktopApplicationsService> weak = service;
  return [weak] {
    if (auto strong = weak.lock()) strong->reload();
  };
}

std::optional<LSKDesktopApplication> LSKDesktopApplications::applicationOfDesktopEntryAtPath(const std::string& path) {
  if (!gio().loaded) return std::nullopt;
  GDesktopAppInfo* info = gio().desktop_app_info_new_from_filename(path.c_str());
  if (info == nullptr) return std::nullopt;
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken
  // as the file name.
  std::string bundleIdentifier = path.substr(path.find_last_of('/') + 1);
  if (bundleIdentifier.size() > 8 && bundleIdentifier.ends_with(".desktop"))
    bundleIdentifier.resize(bundleIdentifier.size() - 8);
  // The entry is not asked whether it should be shown, so a hidden one is described too.
  auto application = desktopApplication(reinterpret_cast<GAppInfo*>(info), std::move(bundleIdentifier));
  // This reference belongs to the caller and is dropped only after desktopApplication() has copied
  // what it needs.
  gio().object_unref(info);
  return application;
}

std::optional<std::string> LSKDesktopApplications::displayNameOfDesktopEntryAtPath(const std::string& path) {
  if (!gio().loaded) return std::nullopt;
  GDesktopAppInfo* info = gio().desktop_app_info_new_from_filename(path.c_str());
  if (info == nullptr) return std::nullopt;
  std::optional<std::string> name;
  // The name belongs to info, so it has to be copied before the release below.
  if (const char* shown = gio().app_info_get_display_name(reinterpret_cast<GAppInfo*>(info))) name = shown;
  gio().object_unref(info);
  return name;
}

std::optional<PFData> LSKDesktopApplications::iconPNGForFileAtPath(const std::string& path) {
  if (!gio().loaded) return std::nullopt;
  GFile* file = gio().file_new_for_path(path.c_str());
  // Asks for the icon attribute only. With no error pointer passed, a missing or unreadable file
  // shows up just as a null result.
  GFileInfo* info = gio().file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  // Released before the null test so that both ways out have let go of it.
  gio().object_unref(file);
  if (!info) return std::nullopt;
  std::optional<PFData> icon;
  GIcon* themed = gio().file_info_get_icon(info);
  if (themed && isInstanceOf(themed, gio().themed_icon_get_type())) {
    // A name whose file turns out not to be a readable PNG does not end the search; the next,
    // usually more general, name is tried. The icon belongs to info, which is why info is released
    // only after this loop.
    for (const char* const* names = gio().themed_icon_get_names(reinterpret_cast<GThemedIcon*>(themed)); names && *names && !icon; ++names) {
      if (auto found = desktopThemedIconPath(*names, "mimetypes")) icon = desktopReadIcon(*found);
    }
  }
  gio().object_unref(info);
  return icon;
}
