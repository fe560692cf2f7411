/*
 * Bundles come from one process-wide table keyed by standardised path. The lookups by running
 * program and by address only work out a folder and hand it to bundleWithPath, which reads the
 * identifier once, when it creates the entry. Resource queries keep nothing and ask the file
 * manager again on each call.
 */
#include "platform/foundation/PFBundle.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"

namespace {

// Unreadable contents, a list that doesn't parse and an identifier that is absent or not a string
// all give nullopt, so such a folder still becomes a bundle, just without an identifier.
std::optional<std::string> identifierAt(const std::string& path) {
  auto data = PFFileManager::defaultManager().contentsAtPath(PFPathByAppendingComponent(path, "Info.plist"), 1 << 20);
  if (!data) return std::nullopt;
  auto plist = PFPropertyList::propertyListWithData(*data);
  if (!plist.ok()) return std::nullopt;
  if (const std::string* identifier = plist.value()["CFBundleIdentifier"].stringValue()) return *identifier;
  return std::nullopt;
}

}  // namespace

std::shared_ptr<PFBundle> PFBundle::bundleWithPath(std::string_view rawPath) {
  if (rawPath.empty() || rawPath.front() != '/') return nullptr;
  const std::string path = PFStandardizedPath(rawPath);
  static std::mutex mutex;
  static auto* bundles = new std::map<std::string, std::shared_ptr<PFBundle>>;  // lives for the process
  // The lock is held while Info.plist is read, so two threads asking for the same new path can't
  // each make a bundle.
  std::lock_guard lock(mutex);
  auto& slot = (*bundles)[path];
  if (!slot) slot = std::make_shared<PFBundle>(path, identifierAt(path));
  return slot;
}

std::shared_ptr<PFBundle> PFBundle::mainBundle() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminator, so the string below is built from the returned length. When the
  // link can't be read, the root folder stands in.
  if (n <= 0) return bundleWithPath("/");
  return bundleWithPath(PFPathByDeletingLastPathComponent(std::string(buffer, static_cast<std::size_t>(n))));
}

std::shared_ptr<PFBundle> PFBundle::bundleForAddress(const void* address) {
  Dl_info info{};
  // An address the loader can't place, or an object name that isn't absolute, falls back to the
  // program's own folder.
  if (::dladdr(address, &info) == 0 || !info.dli_fname || info.dli_fname[0] != '/') return mainBundle();
  return bundleWithPath(PFPathByDeletingLastPathComponent(info.dli_fname));
}

std::string PFBundle::resourcePath() const {
  std::string resources = PFPathByAppendingComponent(path_, "Resources");
  bool isDirectory = false;
  // A plain file named "Resources" doesn't count; the bundle's folder is used then.
  if (PFFileManager::defaultManager().fileExistsAtPath(resources, &isDirectory) && isDirectory) return resources;
  return path_;
}

std::vector<std::string> PFBundle::pathsForResourcesOfType(std::string_view extension,
                                                           std::string_view subdirectory) const {
  std::string folder = resourcePath();
  if (!subdirectory.empty()) folder = PFPathByAppendingComponent(folder, subdirectory);
  std::vector<std::string> out;
  auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(folder);
  // A folder that can't be listed gives an empty result, not an error. Matches keep the order of
  // the listing, so the sorted order promised to callers rests on the file manager.
  if (!names) return out;
  for (const auto& name : *names) {
    if (PFPathExtension(name) != extension) continue;
    std::string path = PFPathByAppendingComponent(folder, name);
    auto attributes = PFFileManager::defaultManager().attributesOfItemAtPath(path, true);
    if (attributes && attributes->type == PFFileAttributes::Type::Regular) out.push_back(std::move(path));
  }
  return out;
}

std::string PFBundle::description() const {
  return PFFormat("<PFBundle: %@ (%@)>", path_, identifier_.value_or("no identifier"));
}
