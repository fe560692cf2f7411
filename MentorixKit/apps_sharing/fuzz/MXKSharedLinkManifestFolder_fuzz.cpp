// Feeds arbitrary bytes as the contents of the shared-links manifest folder
// (one file per item, named by its identifier), as a damaged disk or another
// program may leave it, to the inbox's listing and reading of it. The bytes
// are entries of [kind][name length][name][content length, 2 bytes][content]:
// a file with the content, a folder, a link to another entry, the archive of
// an item (identified by the name when it is one, by another otherwise), or
// such an archive cut to the content's length. Every item the inbox lists is
// filed under its own identifier.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/testing/MXKFuzzSetUp.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFPath.h"

namespace {

std::string manifest;
std::shared_ptr<MXKSharedLinkManager> manager;
const PFUUID kOtherIdentifier = *PFUUID::fromString("0B7E5D2C-3A41-4F6E-9D8C-7B6A5F4E3D2C");

PFData linkArchive(const PFUUID& identifier) {
  auto link = std::make_shared<MXKSharedLink>(identifier, std::make_shared<FWFControlGroupIdentifier>(kOtherIdentifier, 7),
                                              "student/7", PFDate(800000000), std::string("Worksheet"),
                                              MXKSharedLinkFileTypeURL, PFURL::URLWithString("https://example.com/a"),
                                              false, std::nullopt);
  auto archive = PFKeyedArchiver::archivedDataWithRootObject(link, nullptr);
  if (!archive) std::abort();
  return *archive;
}

// Written plainly: the inputs' files need no sync, which would cost each
// input more than all the reading.
void writeFile(const std::string& path, const PFData& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

bool usableName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string home = mxk_setUpFuzzHome();
  manifest = PFPathByAppendingComponent(home, "Manifest");
  manager = MXKSharedLinkManager::make(std::make_shared<MXKFileBackedObjectStore>(PFURL::fileURLWithPath(manifest)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto& files = PFFileManager::defaultManager();
  (void)files.removeItemAtPath(manifest);
  if (!files.createDirectoryAtPath(manifest, true, 0700)) std::abort();
  std::size_t at = 0;
  for (int entries = 0; entries < 32 && at + 2 <= size; ++entries) {
    const std::uint8_t kind = bytes[at] % 5;
    const std::size_t nameLength = bytes[at + 1];
    at += 2;
    if (at + nameLength + 2 > size) break;
    const std::string name(reinterpret_cast<const char*>(bytes + at), nameLength);
    at += nameLength;
    std::size_t contentLength = std::size_t(bytes[at]) << 8 | bytes[at + 1];
    at += 2;
    if (contentLength > size - at) contentLength = size - at;
    const PFData content(bytes + at, bytes + at + contentLength);
    at += contentLength;
    if (!usableName(name)) continue;
    const std::string path = PFPathByAppendingComponent(manifest, name);
    if (files.fileExistsAtPath(path)) continue;
    const auto identifier = PFUUID::fromString(name).value_or(kOtherIdentifier);
    switch (kind) {
      case 0:
        writeFile(path, content);
        break;
      case 1:
        if (!files.createDirectoryAtPath(path, true, 0700)) std::abort();
        break;
      case 2: {
        const std::string target(content.begin(), content.end());
        if (usableName(target)) (void)::symlink(target.c_str(), path.c_str());
        break;
      }
      case 3:
        writeFile(path, linkArchive(identifier));
        break;
      default: {
        PFData archive = linkArchive(identifier);
        archive.resize(std::min(archive.size(), contentLength));
        writeFile(path, archive);
        break;
      }
    }
  }
  const auto identifiers = manager->allLinkIdentifiers();
  for (const auto& link : manager->allLinks()) {
    if (!link->identifier() || !identifiers.count(*link->identifier())) std::abort();
    if (!files.fileExistsAtPath(PFPathByAppendingComponent(manifest, link->identifier()->UUIDString()))) std::abort();
  }
  return 0;
}
