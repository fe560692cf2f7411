/*
 * Opens, launches and reveals URLs and looks up the applications for them, using GIO and the
 * desktop's opener command. Calls that may block for long, namely the opener and the session bus,
 * run on the shared worker pool, and completions are posted back to the main queue. Launching a
 * chosen application and the registry lookups run on the calling thread. Both lookups first reduce
 * the URL to a content type and then turn the registry's answers into desktop-entry file URLs. GIO
 * hands out owned references and strings, so each helper releases what it obtained before it
 * returns.
 */
#include "extension_host/MXDConcreteWorkspacePrimitives_Varnix.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFWorkerPool.h"

namespace {
// Changes ASCII letters only, so the result does not depend on the locale.
std::string lowercased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The registry's type for a URL: a file's content type (from the file when
// it exists, else guessed from its name), otherwise the scheme's handler type.
std::string contentTypeForURL(const PFURL& url) {
  // Schemes are compared without regard to case, so "HTTPS" looks up "x-scheme-handler/https".
  if (!url.isFileURL()) return "x-scheme-handler/" + lowercased(url.scheme());
  const std::string path = url.path();
  std::string type;
  GFile* file = g_file_new_for_path(path.c_str());
  if (GFileInfo* info =
          g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr)) {
    // The string belongs to info, so it is copied into type before info is released.
    if (const char* found = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE)) type = found;
    g_object_unref(info);
  }
  g_object_unref(file);
  if (type.empty()) {
    // With no data passed, the guess rests on the name alone. The result is a new string that must
    // be freed.
    gchar* guessed = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    if (guessed != nullptr) type = guessed;
    g_free(guessed);
  }
  return type;
}

std::optional<PFURL> desktopEntryURL(GAppInfo* info) {
  // Only desktop-entry applications have a file to name; the others have no URL to give.
  if (!G_IS_DESKTOP_APP_INFO(info)) return std::nullopt;
  const char* filename = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
  // An entry that was not loaded from a file has no filename.
  if (filename == nullptr) return std::nullopt;
  return PFURL::fileURLWithPath(filename);
}

// org.freedesktop.FileManager1.ShowItems with the one URL; false when there
// is no session bus or no file manager answers. Blocks for up to 5 s.
bool showItemInFileManager(const std::string& url) {
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (bus == nullptr) {
    mxk_lessonaryGeneral().debug("No session bus to reveal a file: %{public}@",
                                 failure != nullptr ? failure->message : "");
    g_clear_error(&failure);
    return false;
  }
  // The "^as" format below reads a C array up to its null pointer, so the closing nullptr is
  // required.
  const gchar* items[] = {url.c_str(), nullptr};
  // The call takes over the floating parameter variant, so only the reply has to be released here.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
  g_object_unref(bus);
  if (reply == nullptr) {
    mxk_lessonaryGeneral().debug("The file manager did not reveal a file: %{public}@",
                                 failure != nullptr ? failure->message : "");
    g_clear_error(&failure);
    return false;
  }
  g_variant_unref(reply);
  return true;
}
}  // namespace

bool MXDConcreteWorkspacePrimitives_Varnix::isOpenableScheme(const std::string& scheme) {
  // Lowered first, so "HTTP" passes like "http"; openURLCompletion hands over the scheme as
  // written.
  const std::string lower = lowercased(scheme);
  return lower == "http" || lower == "https" || lower == "file" || lower == "mailto";
}

void MXDConcreteWorkspacePrimitives_Varnix::openURLCompletion(const PFURL& url,
                                                              std::function<void(PFErrorRef)> completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  if (!isOpenableScheme(url.scheme())) {
    mxk_lessonaryGeneral().error("Refusing to open a URL with the scheme %{public}@", url.scheme());
    auto refusal = PFError::errorWithDomain(
        PFCocoaErrorDomain, 262,
        {{PFLocalizedDescriptionKey, PFFormat("The URL scheme “%@” is not supported.", url.scheme())},
         {PFURLErrorKey, url}});
    PFDispatchMain([completion = std::move(completion), refusal] { completion(refusal); });
    return;
  }
  // The opener blocks until the command ends, so it waits on a worker.
  PFWorkerPool::shared().submit([opener = opener_, text = url.absoluteString(), completion = std::move(completion)] {
    PFErrorRef failure = MXDDesktopOpener::run(opener, text);
    PFDispatchMain([completion, failure] { completion(failure); });
  });
}

void MXDConcreteWorkspacePrimitives_Varnix::openURLWithApplicationURLCompletion(const PFURL& url,
                                                                              const PFURL& applicationURL,
                                                                              std::function<void(PFErrorRef)> completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  // Moves the caller's completion out through the reference, so it can be used only once; each use
  // below returns straight away.
  auto fail = [&completion](std::string text) {
    auto failure = PFError::errorWithDomain(PFCocoaErrorDomain, 260, {{PFLocalizedDescriptionKey, std::move(text)}});
    PFDispatchMain([completion = std::move(completion), failure] { completion(failure); });
  };
  if (!isOpenableScheme(url.scheme()) || !applicationURL.isFileURL())
    return fail(PFFormat("“%@” cannot be opened with “%@”.", url.absoluteString(), applicationURL.absoluteString()));
  // Null when the file cannot be loaded as a desktop entry.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(applicationURL.path().c_str());
  if (info == nullptr) return fail(PFFormat("“%@” is no application.", applicationURL.path()));
  // A list of one on the stack: the zeroed links end it, and no list memory needs freeing. Its
  // data points into text, which must therefore outlive the launch call.
  GList uris{};
  std::string text = url.absoluteString();
  uris.data = text.data();
  GError* failure = nullptr;
  const bool launched = g_app_info_launch_uris(G_APP_INFO(info), &uris, nullptr, &failure);
  g_object_unref(info);
  if (!launched) {
    // Copied before g_clear_error frees the message.
    std::string message = failure != nullptr ? failure->message : "The application could not be started.";
    g_clear_error(&failure);
    return fail(std::move(message));
  }
  // Success means that the application was started, not that it has finished loading the URL.
  PFDispatchMain([completion = std::move(completion)] { completion(nullptr); });
}

void MXDConcreteWorkspacePrimitives_Varnix::revealURLInFilescope(const PFURL& url) {
  if (!url.isFileURL()) {
    mxk_lessonaryGeneral().error("Only files can be revealed, not a URL with the scheme %{public}@", url.scheme());
    return;
  }
  // Both captures are copies, because the bus call and the opener run after this method has
  // returned.
  PFWorkerPool::shared().submit([opener = opener_, url] {
    if (showItemInFileManager(url.absoluteString())) return;
    // A desktop without the file manager's service: show the folder instead.
    const PFURL folder = PFURL::fileURLWithPath(PFPathByDeletingLastPathComponent(url.path()), true);
    if (PFErrorRef failure = MXDDesktopOpener::run(opener, folder.absoluteString())) {
      mxk_lessonaryGeneral().error("Revealing a file failed: %@", failure->verboseDescription());
    }
  });
}

std::vector<PFURL> MXDConcreteWorkspacePrimitives_Varnix::URLsOfApplicationsHandlingURL(const PFURL& url) {
  std::vector<PFURL> applications;
  const std::string type = contentTypeForURL(url);
  if (type.empty()) return applications;
  GList* infos = g_app_info_get_all_for_type(type.c_str());
  for (GList* item = infos; item != nullptr; item = item->next) {
    // Applications without an entry file are left out, so the result can be shorter than the
    // registry's list.
    if (auto entry = desktopEntryURL(G_APP_INFO(item->data))) applications.push_back(*entry);
  }
  // The list and the reference held by each element are both owned here, so both are released.
  g_list_free_full(infos, g_object_unref);
  return applications;
}

std::optional<PFURL> MXDConcreteWorkspacePrimitives_Varnix::URLOfDefaultApplicationForURL(const PFURL& url) {
  const std::string type = contentTypeForURL(url);
  if (type.empty()) return std::nullopt;
  // FALSE means the application need not accept URIs; one that takes only file paths can be the
  // default too.
  GAppInfo* info = g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (info == nullptr) return std::nullopt;
  auto entry = desktopEntryURL(info);
  g_object_unref(info);
  return entry;
}
