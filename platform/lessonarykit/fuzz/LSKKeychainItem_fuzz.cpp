// Reads arbitrary bytes as a keychain item file, the way every holder of an
// item does: identity, certificate, key, access group, the strict identity
// look-up and the group listing, and as a generic-password item. Nothing may
// crash; a damaged item is moved aside (never left to fail every read), and
// an item that answers an identity answers its certificate and key too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"

namespace {
const std::string& folder() {
  static const std::string path =
      PFPathByAppendingComponent(PFFileManager::defaultManager().temporaryDirectory(), "KeychainItemFuzz");
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static PFScopedLogThreshold quiet(PFLogLevel::Fault);
  auto& files = PFFileManager::defaultManager();
  (void)files.removeItemAtPath(folder());  // absent on the first input
  if (!files.createDirectoryAtPath(folder(), true, 0700)) std::abort();
  const PFData persistentID(16, std::uint8_t{0x5c});
  const std::string item = PFPathByAppendingComponent(folder(), PFHexEncode(persistentID) + ".item");
  if (!files.writeDataAtomically(PFData(bytes, bytes + size), item, 0600)) std::abort();

  LSKKeychain keychain(folder());
  auto identity = keychain.identityWithPersistentID(persistentID);
  if (identity && (!keychain.certificateWithPersistentID(persistentID) || !keychain.privateKeyWithPersistentID(persistentID)))
    std::abort();
  (void)keychain.accessGroupOfItemWithPersistentID(persistentID);
  (void)keychain.persistentIDsOfItemsInAccessGroup("com.vorel.lessonary");
  PFErrorRef error;
  auto strict = keychain.identityWithPersistentIDOrError(persistentID, &error);
  if ((strict != nullptr) == (error != nullptr)) std::abort();
  // What is no identity is moved aside, so the next holder meets no item.
  if (!strict && files.fileExistsAtPath(item)) std::abort();

  // The same bytes as the one generic-password item of a service.
  const std::string password = PFPathByAppendingComponent(
      folder(), "genp-" + PFSHA256Hex(std::string("service") + '\0' + "account") + ".item");
  if (!files.writeDataAtomically(PFData(bytes, bytes + size), password, 0600)) std::abort();
  (void)keychain.genericPasswordForServiceAccount("service", "account", nullptr);
  (void)keychain.updateGenericPassword("service", "account", PFData{1, 2, 3}, nullptr);
  return 0;
}
