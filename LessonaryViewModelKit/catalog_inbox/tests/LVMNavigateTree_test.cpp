#include <gtest/gtest.h>

#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationFetch.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMBroviaBookmarkProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMConcreteNavigationItemViewModelProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/tests/LVMLocalStudentDaemon.h"
#include "LessonaryViewModelKit/catalog_inbox/tests/LVMSoftmartTestSupport.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKGradekitContextNode.h"
#include "MentorixKit/apps_sharing/MXKShareableItem.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/core/primitives/MXKNoOpImage.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "MentorixKit/apps_sharing/tests/MXKGradekitTestSupport.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchBroviaBookmarksRequest.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"
#include "platform/lessonarykit/values/LSKApplication.h"

using namespace lvm_softmart_test;

namespace {

// The student daemon of this computer: answers fetch-applications requests
// with the apps the test installs.
class LocalDaemon : public LVMLocalStudentDaemon {
 public:
  // Both handlers capture this and read the fields when a request arrives, so a test can change
  // the installed apps, the bookmarks or the error between two requests without registering a
  // handler again.
  LocalDaemon() {
    server->setHandlerForRequestClassName("LSKFetchApplicationsRequest", [this](const auto& operation) {
      ++requests;
      auto* request = dynamic_cast<const LSKFetchApplicationsRequest*>(operation->request().get());
      LSKFetchApplicationsResultObject::ApplicationsByIdentifier records;
      // A request without bundle identifiers is treated as an empty list and gets an empty result,
      // not an error.
      for (const auto& identifier : request->bundleIdentifiers().value_or(std::vector<std::string>{})) {
        auto found = installed.find(identifier);
        // An app that isn't installed is left out of the answer. The request still succeeds, and
        // the provider has to look elsewhere for that app, as it does for com.example.zoo.
        if (found == installed.end()) continue;
        auto record = std::make_shared<LSKApplication>();
        record->setBundleIdentifier(identifier);
        record->setName(found->second);
        record->setShortVersionString(std::string("3.0"));
        records[identifier] = record;
      }
      auto result = std::make_shared<LSKFetchApplicationsResultObject>();
      result->setApplicationsByIdentifier(std::move(records));
      operation->endOperationWithResultObject(result);
    });
    server->setHandlerForRequestClassName("LSKFetchBroviaBookmarksRequest", [this](const auto& operation) {
      // The error is looked at first, so it wins even while answers are being held back. A test
      // that wants a request to stay open must clear the error as well.
      if (bookmarkError) return operation->endOperationWithError(bookmarkError);
      // Storing the operation keeps it alive and unanswered. The test ends it later through held,
      // which lets it decide what happens before the answer.
      if (!answersBookmarks) return held.push_back(operation);
      auto result = std::make_shared<LSKFetchBroviaBookmarksResultObject>();
      result->setBookmarks(bookmarks);
      operation->endOperationWithResultObject(result);
    });
  }
  std::map<std::string, std::string> installed;
  // Counts only fetch-applications requests; bookmark requests don't add to it. Tests use it to
  // show that a second provider was served from the cache.
  int requests = 0;
  std::vector<LSKBookmarkRef> bookmarks;
  bool answersBookmarks = true;
  PFErrorRef bookmarkError;
  std::vector<std::shared_ptr<KXTTaskOperation>> held;
};

// An empty path makes the app's main context, with the identifier main. Otherwise the identifier
// is the last component, so the path q2, a gives the identifier a.
GKTContextRef context(std::vector<std::string> path, std::string title, std::int64_t order,
                      std::optional<std::string> storeIdentifier = std::nullopt) {
  auto made = std::make_shared<GKTContext>(2, path.empty() ? std::string("main") : path.back(), std::move(title));
  made->setIdentifierPath(std::move(path));
  made->setDisplayOrder(order);
  made->setStoreIdentifier(std::move(storeIdentifier));
  return made;
}

LSKBookmarkRef bookmark(const std::string& name, std::vector<LSKBookmarkRef> children = {}, bool folder = false) {
  auto made = std::make_shared<LSKBookmark>();
  made->setName(name);
  if (!folder && children.empty()) made->setURL(PFURL::URLWithString("https://example.com/" + name));
  made->setFolder(folder || !children.empty());
  made->setChildren(std::move(children));
  return made;
}

// Images of the same name are equal, not the same object.
bool sameImage(const std::shared_ptr<MXKImage>& a, const std::shared_ptr<MXKImage>& b) {
  // A null image, or one that isn't a MXKNoOpImage, makes the cast null and the answer false, so
  // two missing icons don't count as the same image.
  auto first = std::dynamic_pointer_cast<MXKNoOpImage>(a);
  auto second = std::dynamic_pointer_cast<MXKNoOpImage>(b);
  return first && second && first->isEqual(*second);
}

std::vector<std::string> titles(const std::vector<LVMNavigationItemRef>& items) {
  std::vector<std::string> result;
  for (const auto& item : items) result.push_back(item->title());
  return result;
}

std::vector<std::string> applicationNames(const LVMGradekitApplicationProvider& provider) {
  std::vector<std::string> result;
  for (const auto& application : provider.gradekitApplications()) result.push_back(application->application()->name());
  return result;
}

class LVMNavigateTreeTest : public LSAAppTest {
 protected:
  LVMNavigateTreeTest() : LSAAppTest(Daemon::fake) {}
  void SetUp() override {
    LSAAppTest::SetUp();
    // Without this, records fetched by an earlier test in the process would still be known, and
    // neither the daemon nor the store server would be asked. The stored app list is removed for
    // the same reason, since a new provider lists it at once.
    LVMFetchApplicationsForContextNodesOperation::clearCachedApplications();
    (void)PFUserDefaults::standardUserDefaults()->removeObjectForKey(MXKCachedGradekitApplicationsKey);
    auto& store = *GKTDataStore::shared();
    // Only a main context: no place to send anyone, so never listed.
    ASSERT_TRUE(store.replaceContextsOfAppBelowPath("com.example.empty", {}, {context({}, "Empty", 0)}, nullptr));
    // The display order of the main context, 1 here and 2 for the quiz app, decides the order in
    // which the provider lists the apps. The path c1 hangs a chapter below the main context.
    ASSERT_TRUE(store.replaceContextsOfAppBelowPath(
        "com.example.algebra", {}, {context({}, "Algebra App", 1), context({"c1"}, "Chapter 1", 0)}, nullptr));
    // This app isn't among the daemon's installed ones, so its record has to come from the store.
    // Its store identifier 555 is the one serveZoo answers for.
    ASSERT_TRUE(store.replaceContextsOfAppBelowPath(
        "com.example.zoo", {}, {context({}, "Zoo Quiz", 2, "555"), context({"q1"}, "Quiz 1", 0)}, nullptr));
    daemon->installed["com.example.algebra"] = "Algebra (installed)";
    auto& sources = LVMGradekitApplicationSources::shared();
    // These functions capture the fixture and sit in a shared object, so TearDown has to replace
    // them before the fixture is gone.
    sources.localDaemon = [this] { return daemon; };
    cacheFolder = PFFileManager::defaultManager().cachesDirectory() + "/SoftmartRecords-navigate";
    sources.makeStoreProvider = [this] {
      return std::make_shared<LVMWebServiceBackedSoftmartRecordProvider>(configurationFor(server, cacheFolder));
    };
  }
  // Resets what SetUp and the tests left in shared objects, before the base class takes down its
  // own part. The list also names the apps that only one test publishes, live and other; contexts
  // left behind would show up in the next test's list.
  void TearDown() override {
    LVMGradekitApplicationSources::shared() = {};
    for (const auto* app : {"com.example.empty", "com.example.algebra", "com.example.zoo", "com.example.live",
                            "com.example.other"}) {
      GKTDataStore::shared()->removeContextsOfApp(app);
    }
    LSAAppTest::TearDown();
  }
  // Queues two answers in the order they are needed: first the lookup, whose record points at
  // zoo.png on this same server, then the bytes of that icon. A test that fetches the apps
  // therefore expects two requests in total.
  void serveZoo() {
    server.enqueue({.status = 200,
                    .body = answerJSON({resultJSON(555, "com.example.zoo", "Zoo Quiz (store)", "software",
                                                   server.urlString("/zoo.png"))})});
    server.enqueue({.status = 200, .body = iconPNG()});
  }
  // True whenever no fetch is running, which includes the moment before a queued one begins. After
  // a change in the data store, a test first waits for isFetching, or this would hold at once for
  // the old list.
  static bool fetched(const LVMGradekitApplicationProvider& provider) {
    return !provider.isFetching();
  }

  std::shared_ptr<LocalDaemon> daemon = std::make_shared<LocalDaemon>();
  PFLoopbackHTTPSServer server;
  std::string cacheFolder;
};

}  // namespace

TEST_F(LVMNavigateTreeTest, AppsWithContextsArePublishedCachedAndListedAgainAfterARestart) {
  serveZoo();
  // Making the provider starts a fetch by itself; the list stays empty until the main loop has run
  // it.
  auto provider = LVMGradekitApplicationProvider::make();
  EXPECT_TRUE(provider->gradekitApplications().empty());  // nothing cached yet
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*provider); }));

  // Algebra takes the name of the installed record, while the quiz keeps its main context's title
  // and not the store's Zoo Quiz (store). com.example.empty is missing because it has no context
  // below its main one.
  ASSERT_EQ(applicationNames(*provider), (std::vector<std::string>{"Algebra (installed)", "Zoo Quiz"}));
  const auto& zoo = provider->gradekitApplications()[1];
  EXPECT_EQ(zoo->application()->bundleIdentifier(), "com.example.zoo");
  EXPECT_EQ(zoo->application()->platform(), 1u);
  EXPECT_TRUE(zoo->application()->icon());  // the store's icon
  // The main context stands for the app itself and isn't an item, so of the two contexts in the
  // data store only Quiz 1 is listed.
  ASSERT_EQ(zoo->gradekitShareableItems().size(), 1u);
  EXPECT_EQ(zoo->gradekitShareableItems()[0]->name(), "Quiz 1");
  EXPECT_EQ(daemon->requests, 1);
  EXPECT_EQ(server.requestCount(), 2u);  // one lookup, one icon

  // A restart lists the stored apps at once, still without contexts.
  provider.reset();
  auto restarted = LVMGradekitApplicationProvider::make();
  EXPECT_EQ(applicationNames(*restarted), (std::vector<std::string>{"Algebra (installed)", "Zoo Quiz"}));
  EXPECT_TRUE(restarted->gradekitApplications()[0]->gradekitShareableItems().empty());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*restarted); }));
  // The contexts come back with the fetch, because the stored list brings only the apps. For
  // Algebra that means no items at first and one, Chapter 1, afterwards.
  EXPECT_EQ(restarted->gradekitApplications()[0]->gradekitShareableItems().size(), 1u);
  // The records came from the process's cache: nobody was asked again.
  EXPECT_EQ(daemon->requests, 1);
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(LVMNavigateTreeTest, AFailedFetchKeepsTheLastListAndChangesQueueOneFetch) {
  serveZoo();
  auto provider = LVMGradekitApplicationProvider::make();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*provider); }));
  ASSERT_EQ(provider->gradekitApplications().size(), 2u);

  // Three changes while nothing runs start one fetch and queue one more.
  auto& store = *GKTDataStore::shared();
  // Each round replaces the whole app and renames its second chapter, so the title found at the
  // end tells which change the last fetch saw. Chapter 4 shows that the queued fetch ran after the
  // third change.
  for (const char* title : {"Chapter 2", "Chapter 3", "Chapter 4"}) {
    ASSERT_TRUE(store.replaceContextsOfAppBelowPath(
        "com.example.algebra", {}, {context({}, "Algebra App", 1), context({"c1"}, "Chapter 1", 0),
                                    context({"c2"}, title, 1)},
        nullptr));
  }
  // The change reaches the provider through the main loop. Waiting for the fetch to begin keeps
  // the next wait from being satisfied by the state before it.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return provider->isFetching(); }));
  // Running until idle inside the condition lets the queued fetch follow the first before the list
  // is read.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*provider) && PFRunMainLoopUntilIdle(); }));
  ASSERT_EQ(provider->gradekitApplications()[0]->gradekitShareableItems().size(), 2u);
  EXPECT_EQ(provider->gradekitApplications()[0]->gradekitShareableItems()[1]->name(), "Chapter 4");

  // A fetch that fails (cancelled here) leaves the list, and what is stored, as it was.
  const auto stored = PFUserDefaults::standardUserDefaults()->dataForKey(MXKCachedGradekitApplicationsKey);
  ASSERT_TRUE(stored);
  // This is a copy of the vector, not a reference to the provider's own. Comparing it later
  // compares the pointers, so the check demands the same application objects and not merely equal
  // ones.
  const auto before = provider->gradekitApplications();
  provider->fetchGradekitContextTrees();
  ASSERT_TRUE(provider->isFetching());
  // The assertion just above makes sure a fetch is running, so there is a current one to cancel.
  // Cancelling ends it without a result, which stands for the failures a fetch can have.
  provider->currentFetch()->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*provider); }));
  EXPECT_EQ(provider->gradekitApplications(), before);
  EXPECT_EQ(PFUserDefaults::standardUserDefaults()->dataForKey(MXKCachedGradekitApplicationsKey), stored);
}

// The list bound as the Navigate picker binds to it: answered by key, and
// announced once for each list a fetch publishes; a failed fetch publishes
// nothing, so a bound picker keeps its apps and hears nothing.
TEST_F(LVMNavigateTreeTest, TheApplicationListAnswersByKeyAndIsAnnouncedOncePerPublishedList) {
  serveZoo();
  auto provider = LVMGradekitApplicationProvider::make();
  using Provider = LVMGradekitApplicationProvider;
  // Each step does something to the provider and ends with the keys it should announce. The getter
  // supplies the value by plain method call, to be held against what the key answers.
  const auto figures = lvmCheckObservableKeys({
      "LVMGradekitApplicationProvider",
      [&]() -> PFObservable& { return *provider; },
      Provider::observableKeys(),
      {
          {"gradekitApplications", [&] { return lvm_observableValue(provider->gradekitApplications()); }},
      },
      {
          {"the first fetch ends", {},
           [&] {
             // The loop is run until idle, not only until the fetch ends, so that a second
             // announcement of the same list would fall within this step and be noticed.
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*provider) && PFRunMainLoopUntilIdle(); }));
             ASSERT_EQ(applicationNames(*provider), (std::vector<std::string>{"Algebra (installed)", "Zoo Quiz"}));
           },
           {"gradekitApplications"}},
          {"an app's contexts change in the data store", {},
           [&] {
             ASSERT_TRUE(GKTDataStore::shared()->replaceContextsOfAppBelowPath(
                 "com.example.algebra", {},
                 {context({}, "Algebra App", 1), context({"c1"}, "Chapter 1", 0), context({"c2"}, "Chapter 2", 1)},
                 nullptr));
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return provider->isFetching(); }));
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*provider) && PFRunMainLoopUntilIdle(); }));
             ASSERT_EQ(provider->gradekitApplications()[0]->gradekitShareableItems().size(), 2u);
           },
           {"gradekitApplications"}},
          {"a fetch fails", {},
           [&] {
             provider->fetchGradekitContextTrees();
             ASSERT_TRUE(provider->isFetching());
             provider->currentFetch()->cancel();
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*provider) && PFRunMainLoopUntilIdle(); }));
             // The empty set after this step says that no key may be announced, and the size check
             // says that the two apps are still there.
             ASSERT_EQ(provider->gradekitApplications().size(), 2u);
           },
           {}},
      },
  });
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

TEST_F(LVMNavigateTreeTest, RootsAreInTitleOrderAndChangesPostTheirPath) {
  serveZoo();
  auto applications = LVMGradekitApplicationProvider::make();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*applications); }));
  auto tree = LVMConcreteNavigationItemViewModelProvider::make({.gradekitApplicationProvider = applications});
  // No bookmark provider is given, yet the tree has its Brovia root, sorted by title between the
  // two apps. It is the node bookmarkRoot returns, and with no bookmarks it shows its empty-state
  // text.
  ASSERT_EQ(titles(tree->children()), (std::vector<std::string>{"Algebra (installed)", "Brovia", "Zoo Quiz"}));
  EXPECT_EQ(tree->bookmarkRoot(), tree->children()[1]);
  EXPECT_FALSE(tree->bookmarkRoot()->hasChildren());
  EXPECT_EQ(tree->bookmarkRoot()->emptyStateText(), "Bookmarks you add in Brovia will appear here.");
  auto zoo = std::dynamic_pointer_cast<LVMConcreteGradekitNavigationItemViewModel>(tree->children()[2]);
  ASSERT_TRUE(zoo);
  ASSERT_EQ(zoo->children().size(), 1u);
  EXPECT_EQ(zoo->children()[0]->gradekitPath(), (std::vector<std::string>{"q1"}));
  EXPECT_EQ(zoo->children()[0]->title(), "Quiz 1");
  // A context's node takes the platform of this computer, and having no URL it is reached by its
  // identifier path instead.
  EXPECT_EQ(zoo->children()[0]->platform(), static_cast<std::uint64_t>(MXKCurrentPlatform()));
  EXPECT_EQ(zoo->children()[0]->url(), std::nullopt);

  std::vector<std::pair<std::int64_t, PFValue>> posted;
  auto observation = PFNotificationCenter::defaultCenter().addObserverForName(
      LVMNavigationItemViewModelDidChangeNotification, tree, nullptr, [&](const PFNotification& notification) {
        posted.emplace_back(*notification.userInfo.at(LVMNavigationItemViewModelChangeKey).integerValue(),
                            notification.userInfo.at(LVMNavigationItemViewModelPathKey));
      });
  // The notifications are posted within the setters, so the count below is checked without running
  // the main loop.
  zoo->setIcon(MXKImages::emptyImage());
  // Quiz 1 had no children before, and setting an empty list still posts. Only the icon setter is
  // shown to compare the new value with the old one.
  zoo->children()[0]->setChildren({});
  zoo->setIcon(zoo->icon());  // the same image is no change
  ASSERT_EQ(posted.size(), 2u);
  // The first number is the kind of change, 0 for an icon and 1 for children. The second is the
  // index path from the roots down: [2] is the quiz app and [2, 0] its first context.
  EXPECT_EQ(posted[0], (std::pair<std::int64_t, PFValue>{0, PFValue::array({2})}));
  EXPECT_EQ(posted[1], (std::pair<std::int64_t, PFValue>{1, PFValue::array({2, 0})}));

  // A title that sorts by number, and a re-published app keeps its place.
  std::vector<LVMNavigationItemRef> roots;
  // App 10 is inserted before App 9 on purpose. Compared character by character it would stay
  // first, since 1 sorts before 9; compared as numbers, 9 comes before 10.
  for (const char* title : {"App 10", "Brovia", "App 9"}) {
    LVMConcreteNavigationItemViewModel::Fields fields;
    fields.title = title;
    fields.sourceBundleIdentifier = std::string("id.") + title;
    LVMConcreteNavigationItemViewModelProvider::insertNavigationItemViewModelInSortedMutableRootItems(
        LVMConcreteNavigationItemViewModel::make(fields), roots);
  }
  EXPECT_EQ(titles(roots), (std::vector<std::string>{"App 9", "App 10", "Brovia"}));
  LVMConcreteNavigationItemViewModel::Fields renamed;
  renamed.title = "Zebra";
  // A root with the same source bundle identifier is replaced where it stands. Zebra takes over
  // the first place from App 9, although by title it would belong at the end.
  renamed.sourceBundleIdentifier = "id.App 9";
  LVMConcreteNavigationItemViewModelProvider::insertNavigationItemViewModelInSortedMutableRootItems(
      LVMConcreteNavigationItemViewModel::make(renamed), roots);
  EXPECT_EQ(titles(roots), (std::vector<std::string>{"Zebra", "App 10", "Brovia"}));
}

TEST_F(LVMNavigateTreeTest, BookmarksFillTheBroviaRootWhenTheyArrive) {
  // The three top-level bookmarks cover a favourites folder with content, a folder without any,
  // and a plain bookmark. The empty one needs the folder flag, since it has no children to imply
  // it.
  auto favourites = bookmark("Favourites", {bookmark("News")});
  favourites->setFavoritesFolder(true);
  daemon->bookmarks = {favourites, bookmark("Empty folder", {}, true), bookmark("Maps")};
  auto bookmarks = LVMBroviaBookmarkProvider::make();
  EXPECT_FALSE(bookmarks->isPopulated());
  EXPECT_TRUE(bookmarks->bookmarks().empty());
  // The tree is made before the bookmarks arrive, so it starts with an empty Brovia root and has
  // to follow the provider to fill it.
  auto tree = LVMConcreteNavigationItemViewModelProvider::make({.bookmarkProvider = bookmarks});
  ASSERT_EQ(titles(tree->children()), (std::vector<std::string>{"Brovia"}));
  std::vector<std::pair<std::int64_t, PFValue>> posted;
  auto observation = PFNotificationCenter::defaultCenter().addObserverForName(
      LVMNavigationItemViewModelDidChangeNotification, tree, nullptr, [&](const PFNotification& notification) {
        posted.emplace_back(*notification.userInfo.at(LVMNavigationItemViewModelChangeKey).integerValue(),
                            notification.userInfo.at(LVMNavigationItemViewModelPathKey));
      });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return bookmarks->isPopulated(); }));

  const auto& root = tree->bookmarkRoot();
  // Bookmarks keep the order the daemon gave them; unlike the roots, they aren't sorted by title,
  // or Empty folder would come first.
  ASSERT_EQ(titles(root->children()), (std::vector<std::string>{"Favourites", "Empty folder", "Maps"}));
  ASSERT_EQ(posted.size(), 1u);
  // All three bookmarks arrive as one change of children. Its path is [0] because Brovia is the
  // only root in this tree.
  EXPECT_EQ(posted[0], (std::pair<std::int64_t, PFValue>{1, PFValue::array({0})}));
  EXPECT_TRUE(root->children()[0]->isFavorite());
  EXPECT_TRUE(sameImage(root->children()[0]->icon(), MXKImages::mentorixKitTemplateImageNamed("MXKFavorite")));
  EXPECT_EQ(titles(root->children()[0]->children()), (std::vector<std::string>{"News"}));
  EXPECT_FALSE(root->children()[1]->hasChildren());
  // An empty folder carries the ordinary bookmark image; the favourite image goes with the
  // favourites flag.
  EXPECT_TRUE(sameImage(root->children()[1]->icon(), MXKImages::mentorixKitTemplateImageNamed("MXKBookmark")));
  EXPECT_EQ(root->children()[2]->url(), PFURL::URLWithString("https://example.com/Maps"));
  EXPECT_TRUE(root->children()[2]->isTemplateImage());
}

// The bookmarks bound as the Navigate picker binds to them: each key answers
// by key; the daemon's answer announces the list and then "populated" once
// each, so an observer of "populated" finds the list in place; a failed
// request announces only its failure.
TEST_F(LVMNavigateTreeTest, TheBookmarkKeysAnswerAndAnnounceTheAnswerOrTheFailureOnce) {
  daemon->bookmarks = {bookmark("Maps"), bookmark("Folder", {bookmark("Inner")})};
  // The answer is held back so that the observers are in place before the list exists. An
  // immediate answer could arrive before the check starts and its announcements would be missed.
  daemon->answersBookmarks = false;
  auto bookmarks = LVMBroviaBookmarkProvider::make();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return daemon->held.size() == 1; }));
  // The getters take the provider as a parameter and hold it by value, so the same three keys can
  // be read from the answering provider and from the failing one.
  auto getters = [](const std::shared_ptr<LVMBroviaBookmarkProvider>& provider) {
    return std::vector<LVMKeyGetter>{
        {"bookmarks", [provider] { return lvm_observableValue(provider->bookmarks()); }},
        {"populated", [provider] { return PFValue(provider->isPopulated()); }},
        {"failure", [provider] { return lvm_observableValue(provider->failure()); }},
    };
  };
  // Records the size of the list at the moment populated is announced. It ends as 2, Maps and
  // Folder, since Inner belongs to its folder; had populated been told first, it would be 0.
  std::optional<std::size_t> listedWhenPopulated;
  auto populated = bookmarks->addObserver("populated", PFKeyValueObservingOptionNew,
                                          [&](const auto&) { listedWhenPopulated = bookmarks->bookmarks().size(); });
  using Provider = LVMBroviaBookmarkProvider;
  const auto figures = lvmCheckObservableKeys({
      "LVMBroviaBookmarkProvider",
      [&]() -> PFObservable& { return *bookmarks; },
      Provider::observableKeys(),
      getters(bookmarks),
      {
          {"the daemon answers with the bookmarks", {},
           [&] {
             auto result = std::make_shared<LSKFetchBroviaBookmarksResultObject>();
             result->setBookmarks(daemon->bookmarks);
             daemon->held[0]->endOperationWithResultObject(result);
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return bookmarks->isPopulated(); }));
           },
           {"bookmarks", "populated"}},
      },
  });
  EXPECT_EQ(listedWhenPopulated, 2u);
  daemon->held.clear();

  // The daemon still holds back answers here, but its handler looks at the error first, so this
  // second provider's request fails right away. The error is set before the provider is made
  // because making it sends the request.
  daemon->bookmarkError = PFError::posixError(EIO);
  auto failing = LVMBroviaBookmarkProvider::make();
  (void)lvmCheckObservableKeys({
      "LVMBroviaBookmarkProvider",
      [&]() -> PFObservable& { return *failing; },
      Provider::observableKeys(),
      getters(failing),
      {
          {"the daemon's request fails", {},
           [&] { ASSERT_TRUE(PFRunMainLoopUntil([&] { return failing->failure() != nullptr; })); },
           {"failure"}},
      },
  });
  // A failed request leaves the provider unpopulated, so an empty list after a failure can be told
  // from a daemon that answered with no bookmarks.
  EXPECT_FALSE(failing->isPopulated());
  EXPECT_TRUE(failing->bookmarks().empty());
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

TEST_F(LVMNavigateTreeTest, ABookmarksFetchEndsWithTheListAnErrorOrATimeOut) {
  daemon->bookmarks = {bookmark("Maps"), bookmark("Folder", {bookmark("Inner")})};
  // Puts an operation with the given time limit on the background queue and returns it at once.
  // The caller runs the main loop until it is finished, then reads either its result or its error.
  auto run = [](double timeout) {
    auto operation = std::make_shared<LVMFetchBroviaBookmarksOperation>(timeout);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  };
  auto fetched = run(15);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched->isFinished(); }));
  auto list = std::dynamic_pointer_cast<LVMBookmarkList>(fetched->resultObject());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->bookmarks().size(), 2u);
  EXPECT_EQ(list->bookmarks()[0]->name(), "Maps");
  // The list can also be read as shareable items. The nesting is kept: two items at the top, with
  // Inner as the only sub-item of the second.
  const auto items = list->shareableItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->name(), "Maps");
  EXPECT_EQ(items[0]->webURL(), PFURL::URLWithString("https://example.com/Maps"));
  ASSERT_EQ(items[1]->subItems().size(), 1u);
  EXPECT_EQ(items[1]->subItems()[0]->name(), "Inner");

  daemon->bookmarkError = PFError::posixError(EIO);
  auto failed = run(15);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return failed->isFinished(); }));
  ASSERT_TRUE(failed->error());
  // The daemon's error reaches the operation with its code unchanged, which tells it apart from
  // the time-out below.
  EXPECT_EQ(failed->error()->code(), EIO);

  // Both switches are needed to keep the daemon silent: with the error still set, the request
  // would be ended at once and not held.
  daemon->bookmarkError = nullptr;
  daemon->answersBookmarks = false;
  auto silent = run(15);
  // The request must be on its way before the clock is moved, so that the 15 seconds are counted
  // from a start that has already happened.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return daemon->held.size() == 1; }));
  // At 14 of 15 seconds the operation must still be waiting. One more second reaches the limit,
  // and it ends with ETIMEDOUT.
  clock.advance(14);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(silent->isFinished());
  clock.advance(1);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return silent->isFinished(); }));
  ASSERT_TRUE(silent->error());
  EXPECT_EQ(silent->error()->code(), ETIMEDOUT);
  // The late answer finds the operation ended and changes nothing.
  for (const auto& held : daemon->held) held->endOperationWithError(PFError::posixError(EIO));
  // The provider's failure proves that the late answer was delivered. The operation has by then
  // kept its own error, which the next line reads again: ETIMEDOUT, not EIO.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return silent->provider()->failure() != nullptr; }));
  EXPECT_EQ(silent->error()->code(), ETIMEDOUT);
  daemon->held.clear();
}

TEST_F(LVMNavigateTreeTest, EveryAppWithAContextProviderIsAskedForItsTreeWhenTheServicesChange) {
  serveZoo();
  // This provider offers its service before the application provider is made, so the first look at
  // the services already finds it.
  MXKGradekitTestProvider live("Live", "com.example.live");
  auto provider = LVMGradekitApplicationProvider::make();
  // The service is found and asked for the whole app; what it publishes
  // reaches the data store, whose change brings the app into the list.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return live.fake->updatedPaths.size() == 1; }));
  // An empty path asks for the whole app.
  EXPECT_EQ(live.fake->updatedPaths[0], std::vector<std::string>{});
  // Three things have to hold together. The update may be over before the data store's change has
  // started a fetch, and a fetch may end with the older list, so the wait also asks for the third
  // app.
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return provider->pendingDescendantUpdateCount() == 0 && fetched(*provider) && applicationNames(*provider).size() == 3;
  }));
  // Listed in the order of the apps' main contexts; named after its own
  // (no tier knows the app).
  EXPECT_EQ(applicationNames(*provider), (std::vector<std::string>{"Live", "Algebra (installed)", "Zoo Quiz"}));
  EXPECT_EQ(provider->contextProviderServicesByBundleIdentifier().size(), 1u);
  const auto liveApp = provider->gradekitApplications()[0];
  // Only the contexts directly below the main one are items of the app; a section is found among
  // its chapter's sub-items.
  ASSERT_EQ(liveApp->gradekitShareableItems().size(), 2u);
  EXPECT_EQ(liveApp->gradekitShareableItems()[0]->subItems().size(), 1u) << "Chapter 1 with its section";

  // A context's descendants are asked for by path; an app without a
  // service is not asked at all.
  EXPECT_TRUE(provider->updateDescendantsOfShareableItemsFromApplication({liveApp->gradekitShareableItems()[0]}, *liveApp));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return live.fake->updatedPaths.size() == 2; }));
  EXPECT_EQ(live.fake->updatedPaths[1], (std::vector<std::string>{"c1"}));
  EXPECT_FALSE(provider->updateDescendantsOfShareableItemsFromApplication({}, *provider->gradekitApplications()[1]));
  EXPECT_FALSE(provider->updateDescendantsOfAppBundleIdentifierForChildPaths("com.example.unknown", std::nullopt));

  // A new service changes the set: every app with a service is asked again.
  MXKGradekitTestProvider other("Other", "com.example.other");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return other.fake->updatedPaths.size() == 1; }));
  // The first two updates were the initial one and the one for c1. The third has an empty path
  // again, so a change of services asks for the whole app and not for the last path.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return live.fake->updatedPaths.size() == 3; }));
  EXPECT_EQ(live.fake->updatedPaths[2], std::vector<std::string>{});
  EXPECT_EQ(provider->contextProviderServicesByBundleIdentifier().size(), 2u);

  // A failed update is logged and changes nothing.
  live.fake->updateError = PFError::posixError(EIO);
  // True says only that the service was asked. The failure comes afterwards and shows in nothing
  // but the pending count going back to zero.
  EXPECT_TRUE(provider->updateDescendantsOfAppBundleIdentifierForChildPaths("com.example.live", std::nullopt));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return provider->pendingDescendantUpdateCount() == 0; }));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*provider) && PFRunMainLoopUntilIdle(); }));
  // The four are Live, Other, Algebra and the quiz: the app from the second service has joined the
  // list, and the failed update has removed none.
  EXPECT_EQ(provider->gradekitApplications().size(), 4u);
}

TEST_F(LVMNavigateTreeTest, AnAppRecordWhoseContextsChangeInPlaceRebuildsItsNodeWhereItStands) {
  serveZoo();
  auto applications = LVMGradekitApplicationProvider::make();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*applications); }));
  auto tree = LVMConcreteNavigationItemViewModelProvider::make({.gradekitApplicationProvider = applications});
  ASSERT_EQ(titles(tree->children()), (std::vector<std::string>{"Algebra (installed)", "Brovia", "Zoo Quiz"}));
  std::vector<std::pair<std::int64_t, PFValue>> posted;
  auto observation = PFNotificationCenter::defaultCenter().addObserverForName(
      LVMNavigationItemViewModelDidChangeNotification, tree, nullptr, [&](const PFNotification& notification) {
        posted.emplace_back(*notification.userInfo.at(LVMNavigationItemViewModelChangeKey).integerValue(),
                            notification.userInfo.at(LVMNavigationItemViewModelPathKey));
      });
  // The quiz is at index 1 in the provider's list but at index 2 in the tree, where the Brovia
  // root comes between the apps. The posted paths use the tree's index.
  auto zoo = std::dynamic_pointer_cast<LVMConcreteGradekitEnabledApplication>(applications->gradekitApplications()[1]);
  ASSERT_TRUE(zoo);
  // A copy of the list, to which the new context is added. The record learns of it only through
  // the setter in the step below, and that is what announces the change.
  auto items = zoo->gradekitShareableItems();
  MXKGradekitContextNode extra(context({"q2"}, "Quiz 2", 1), std::nullopt);
  items.push_back(std::make_shared<LVMGradekitShareableItem>(extra));
  // The record and its context bound as the tree binds to them: each new
  // list is told once, with the list itself.
  const auto appFigures = lvmCheckObservableKeys({
      "LVMConcreteGradekitEnabledApplication",
      [&]() -> PFObservable& { return *zoo; },
      LVMConcreteGradekitEnabledApplication::observableKeys(),
      {{"gradekitShareableItems", [&] { return lvm_observableValue(zoo->gradekitShareableItems()); }}},
      {{"the app publishes another context",
        {},
        [&] { zoo->setGradekitShareableItems(items); },
        {"gradekitShareableItems"}}},
  });
  ASSERT_EQ(titles(tree->children()[2]->children()), (std::vector<std::string>{"Quiz 1", "Quiz 2"}));
  ASSERT_EQ(posted.size(), 1u);
  // The app's node is rebuilt in place: one change of children at [2], and no change for the list
  // of roots.
  EXPECT_EQ(posted[0], (std::pair<std::int64_t, PFValue>{1, PFValue::array({2})}));

  // The same below a context: its sub-items grow.
  MXKGradekitContextNode sub(context({"q2", "a"}, "Part A", 0), std::nullopt);
  // This is the very item the record now holds, not a copy, so setting its sub-items reaches the
  // tree that observes it.
  const auto quiz = items.back();
  const auto itemFigures = lvmCheckObservableKeys({
      "LVMGradekitShareableItem",
      [&]() -> PFObservable& { return *quiz; },
      LVMGradekitShareableItem::observableKeys(),
      {{"subItems", [&] { return lvm_observableValue(quiz->subItems()); }}},
      {{"the context gets a part",
        {},
        [&] { quiz->setSubItems({std::make_shared<LVMGradekitShareableItem>(sub)}); },
        {"subItems"}}},
  });
  // One key on the record and one on the item, 1 + 1 = 2. A key added to either class has to be
  // added to these checks too.
  EXPECT_EQ(appFigures.keys + itemFigures.keys, 2u);
  ASSERT_EQ(posted.size(), 2u);
  // The path goes down one level further: the quiz app at 2, then Quiz 2 at 1 beneath it. The
  // app's own node posts nothing for this, so the count stays at two.
  EXPECT_EQ(posted[1], (std::pair<std::int64_t, PFValue>{1, PFValue::array({2, 1})}));
  EXPECT_EQ(titles(tree->children()[2]->children()[1]->children()), (std::vector<std::string>{"Part A"}));
}

// The picker's root bound as the picker binds to it: its roots and whether it
// has any answer by key and are told as the roots change (the apps may come
// in more than one list), not when a root's own subtree fills.
TEST_F(LVMNavigateTreeTest, TheTreesRootKeysAnswerAndFollowItsRoots) {
  serveZoo();
  daemon->bookmarks = {bookmark("Maps")};
  auto bookmarks = LVMBroviaBookmarkProvider::make();
  auto applications = LVMGradekitApplicationProvider::make();
  // The tree is made before either provider has run the main loop, so only the Brovia root is
  // there. That already makes hasChildren true, before an app arrives.
  auto tree = LVMConcreteNavigationItemViewModelProvider::make(
      {.bookmarkProvider = bookmarks, .gradekitApplicationProvider = applications});
  ASSERT_EQ(titles(tree->children()), (std::vector<std::string>{"Brovia"}));

  using Provider = LVMConcreteNavigationItemViewModelProvider;
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteNavigationItemViewModelProvider",
      [&]() -> PFObservable& { return *tree; },
      Provider::observableKeys(),
      {
          {"children", [&] { return lvm_observableValue(tree->children()); }},
          {"hasChildren", [&] { return PFValue(tree->hasChildren()); }},
      },
      {
          {"the apps with contexts arrive", {"children"},
           [&] {
             // Waiting for the fetch alone isn't enough, since the check needs the tree to have
             // taken the apps over: two apps and Brovia make three roots.
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetched(*applications) && tree->children().size() == 3; }));
           },
           {},
           {},
           {"children", "hasChildren"}},
          {"the bookmarks fill the Brovia root", {},
           [&] {
             // The bookmarks may have come in during the step before, in which case this wait ends
             // at once. Either way they change the children of the Brovia node and not the set of
             // roots, so the step expects no key.
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return bookmarks->isPopulated(); }));
             ASSERT_EQ(titles(tree->bookmarkRoot()->children()), (std::vector<std::string>{"Maps"}));
           },
           {}},
      },
  });
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}
