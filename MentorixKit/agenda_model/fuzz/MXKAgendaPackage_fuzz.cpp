// Feeds arbitrary bytes as an agenda package on disk, as a copied or
// downloaded document holds it, to the package reader: the first byte says
// which member is a file, a folder or missing, the next four the length of
// "Agenda.plist" (big-endian), then its bytes and those of "Info.plist".
// The package is opened from its folder and both members read; what reads
// (without an error) writes a package of its own that reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/testing/MXKFuzzSetUp.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"

namespace {

std::string home;

class ErrorNoter : public MXKAgendaPackageDelegate {
 public:
  bool failed = false;
  void agendaPackageEncounteredError(MXKAgendaPackage&, const PFErrorRef&) override { failed = true; }
};

// Written plainly: the inputs' files need no sync, which would cost each
// input more than all the reading.
void writeFile(const std::string& path, const PFData& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

// A member as the flags say: the bytes as a file, a folder in its place, or none.
void placeMember(const std::string& path, std::uint8_t kind, const PFData& bytes) {
  auto& files = PFFileManager::defaultManager();
  switch (kind % 3) {
    case 0:
      writeFile(path, bytes);
      break;
    case 1:
      if (!files.createDirectoryAtPath(path, true, 0700)) std::abort();
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  home = mxk_setUpFuzzHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 5) return 0;
  const std::uint8_t flags = bytes[0];
  std::size_t agendaLength = std::size_t(bytes[1]) << 24 | std::size_t(bytes[2]) << 16 | std::size_t(bytes[3]) << 8 | bytes[4];
  const std::uint8_t* rest = bytes + 5;
  const std::size_t restSize = size - 5;
  if (agendaLength > restSize) agendaLength = restSize;

  auto& files = PFFileManager::defaultManager();
  const std::string package = PFPathByAppendingComponent(home, "Read.lessonagenda");
  const std::string written = PFPathByAppendingComponent(home, "Written");
  (void)files.removeItemAtPath(package);
  (void)files.removeItemAtPath(written);
  if (!files.createDirectoryAtPath(package, true, 0700)) std::abort();
  placeMember(PFPathByAppendingComponent(package, MXKAgendaPackageAgendaFileName), flags & 0x0f,
              PFData(rest, rest + agendaLength));
  placeMember(PFPathByAppendingComponent(package, MXKAgendaPackageMetadataFileName), flags >> 4,
              PFData(rest + agendaLength, rest + restSize));

  PFErrorRef error;
  auto opened = MXKAgendaPackage::packageOpeningURL(PFURL::fileURLWithPath(package), &error);
  if (!opened) return 0;
  auto noter = std::make_shared<ErrorNoter>();
  opened->setDelegate(noter);
  auto agenda = opened->agenda();
  auto metadata = opened->metadata();
  if (!agenda || !metadata) std::abort();
  (void)opened->dictionaryValue();
  if (noter->failed) return 0;

  // Both read: the package written from them reads back the same.
  if (!files.createDirectoryAtPath(written, true, 0700)) std::abort();
  auto copy = std::make_shared<MXKAgendaPackage>(opened->rootNode(), agenda, metadata);
  auto url = copy->writeToDirectoryURLWithName(PFURL::fileURLWithPath(written), std::string("Copy"), &error);
  if (!url) return 0;  // a folder the agenda's own texts cannot name, a full disk: an answer, not a fault
  auto again = MXKAgendaPackage::packageOpeningURL(*url, &error);
  if (!again) std::abort();
  auto readNoter = std::make_shared<ErrorNoter>();
  again->setDelegate(readNoter);
  if (!again->agenda()->isEqual(*agenda) || readNoter->failed) std::abort();
  return 0;
}
