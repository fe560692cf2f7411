#pragma once
// A home of its own per test with the real file-system primitives: the
// local folder "Documents/Lessonary", the cloud drive and its account file,
// user defaults. A read-only folder refuses removals and moves out of it,
// as it would for a user without privileges (the tests may run as root).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKFileDescriptor.h"
#include "MentorixKit/core/files/MXKNimbraDrive.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFDocumentIdentity.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"

class MXKAgendaLibraryTestFileSystem : public MXKConcreteFileSystemPrimitives {
 public:
  bool removeItemAtURL(const PFURL& url, PFErrorRef* error = nullptr) override {
    if (isReadOnlyFolder(url.URLByDeletingLastPathComponent())) return PFSetError(error, PFFileError(EACCES, url.path()));
    return MXKConcreteFileSystemPrimitives::removeItemAtURL(url, error);
  }
  bool moveItemAtURLToURL(const PFURL& source, const PFURL& destination, PFErrorRef* error = nullptr) override {
    if (refusedMoves.count(source.lastPathComponent()) || isReadOnlyFolder(source.URLByDeletingLastPathComponent()))
      return PFSetError(error, PFFileError(EACCES, source.path()));
    return MXKConcreteFileSystemPrimitives::moveItemAtURLToURL(source, destination, error);
  }

  // While holdMoves is set, a coordinated move waits, untouched, until the
  // test lets it go: a test acts while a move is under way without racing
  // the file-access queue for it.
  void coordinateMoveWithActionPairsCompletion(const std::vector<PairRef>& pairs, Completion completion) override {
    if (!holdMoves) return MXKConcreteFileSystemPrimitives::coordinateMoveWithActionPairsCompletion(pairs, completion);
    heldMoves.emplace_back(pairs, std::move(completion));
  }
  // Starts the held moves; finishedHeldMoves counts those whose completion ran.
  void releaseHeldMoves() {
    holdMoves = false;
    auto held = std::move(heldMoves);
    heldMoves.clear();
    for (auto& [pairs, completion] : held)
      MXKConcreteFileSystemPrimitives::coordinateMoveWithActionPairsCompletion(
          pairs, [this, completion = std::move(completion)](PFErrorRef error) {
            completion(error);
            ++finishedHeldMoves;
          });
  }

  std::set<std::string> refusedMoves;  // by last path component
  bool holdMoves = false;
  std::vector<std::pair<std::vector<PairRef>, Completion>> heldMoves;
  int finishedHeldMoves = 0;

 private:
  static bool isReadOnlyFolder(const PFURL& folder) {
    struct stat st;
    return ::stat(folder.path().c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
  }
};

class MXKAgendaLibraryTest : public testing::Test {
 protected:
  MXKAgendaLibraryTest() {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, fs, nullptr, nullptr, nullptr));
    // The user-defaults suite outlives a test's home.
    MXK::P()->userDefaults()->setObjectForKey(PFValue(false), "MXKAgendasPreferLocal");
  }
  ~MXKAgendaLibraryTest() override {
    tokens.clear();
    for (const auto& folder : {localFolder(), cloudFolder()})
      if (std::filesystem::exists(folder)) std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // Queued work of this test (cancel handlers, identity watches) runs before the home goes.
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }

  std::string localFolder() const { return testHome.path() + "/Documents/Lessonary"; }
  std::string cloudFolder() const { return MXKNimbraDrive::folder() + "/Documents"; }

  void signIn(const std::string& token = "account-1") {
    ASSERT_TRUE(MXKNimbraDrive::writeAccount(true, PFDataFromString(token)));
  }
  void signOut() { ASSERT_TRUE(MXKNimbraDrive::writeAccount(false, PFDataFromString("gone"))); }
  void preferLocal() { MXK::P()->userDefaults()->setObjectForKey(PFValue(true), "MXKAgendasPreferLocal"); }

  // Writes a package titled `title` into the folder and marks it for
  // document versioning (unless `mark` is false).
  PFURL makePackage(const std::string& folder, const std::string& name, bool mark = true,
                    const std::string& title = "Plan") {
    std::filesystem::create_directories(folder);
    PFErrorRef error;
    auto package = MXKAgendaPackage::emptyPackageWithError(&error);
    EXPECT_TRUE(package) << PFVerboseDescription(error);
    auto agenda = std::make_shared<MXKMutableAgenda>();
    agenda->setTitle(title);
    EXPECT_TRUE(package->updateToAgenda(*agenda, &error)) << PFVerboseDescription(error);
    auto url = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(folder, true), name, &error);
    EXPECT_TRUE(url) << PFVerboseDescription(error);
    if (url && mark) {
      auto descriptor = fs->openURLOptions(*url, 0, &error);
      EXPECT_TRUE(descriptor && descriptor->changeFlags(PFDocumentVersioningFlag, &error)) << PFVerboseDescription(error);
    }
    return url ? *url : PFURL::fileURLWithPath(folder + "/" + name + ".lessonagenda", true);
  }

  // A store that is listing its sources, once its first list is in.
  std::shared_ptr<MXKAgendaStore> observedStore() {
    auto made = std::make_shared<MXKAgendaStore>();
    tokens.push_back(made->subscribeToDescriptorUpdates());
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return made->descriptors().has_value(); }));
    return made;
  }

  static std::vector<std::string> names(const MXKAgendaStore::Descriptors& descriptors) {
    std::vector<std::string> out;
    if (descriptors)
      for (const auto& descriptor : *descriptors) out.push_back(descriptor->displayName());
    return out;
  }
  static std::vector<std::string> sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
  }
  // Runs the main loop until the store lists exactly these names (in any order).
  bool waitForNames(const std::shared_ptr<MXKAgendaStore>& store, std::vector<std::string> expected) {
    expected = sorted(std::move(expected));
    if (PFRunMainLoopUntil([&] { return sorted(names(store->descriptors())) == expected; })) return true;
    for (const auto& name : sorted(names(store->descriptors()))) ADD_FAILURE() << "listed: " << name;
    return false;
  }
  static std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> out;
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path().filename());
    return sorted(out);
  }
  std::string identifierNamed(const std::shared_ptr<MXKAgendaStore>& store, const std::string& name) {
    if (store->descriptors())
      for (const auto& descriptor : *store->descriptors())
        if (descriptor->displayName() == name) return descriptor->identifier();
    ADD_FAILURE() << "no agenda named " << name;
    return {};
  }

  PFTestHome testHome;
  std::shared_ptr<MXKAgendaLibraryTestFileSystem> fs = std::make_shared<MXKAgendaLibraryTestFileSystem>();
  std::vector<pub::AnyCancellable> tokens;
};
