// The navigate action's tree over the stand-in app: the apps on top (the
// context apps once their provider reports them), the browser's bookmarks
// from the local student daemon, the books and a book's chapters from the
// books service, each level fetched when asked.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/navigation/LVMNavigateMenus.h"
#include "LessonaryViewModelKit/agenda_actions/navigation/LVMNavigationTreeProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/books/LVMBookCache.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationFetch.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/tests/LVMLocalStudentDaemon.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "MentorixKit/apps_sharing/MXKGradekitContextNode.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/lessonarykit/requests/LSKFetchBroviaBookmarksRequest.h"
#include "platform/lessonarykit/testing/LSKScriptedBooksService.h"

namespace {

using Tree = LVMNavigationTreeProvider;
using Node = Tree::TreeNode;
using Books = LSKScriptedBooksService;

// This computer's student daemon, answering the browser's bookmarks.
class BookmarksDaemon : public LVMLocalStudentDaemon {
 public:
  // The handler reads the two fields when a request arrives, so a test can change the answer
  // between fetches. It keeps a plain pointer to this object, which therefore has to live as long
  // as requests can come in.
  BookmarksDaemon() {
    server->setHandlerForRequestClassName("LSKFetchBroviaBookmarksRequest", [this](const auto& operation) {
      if (error) return operation->endOperationWithError(error);
      auto result = std::make_shared<LSKFetchBroviaBookmarksResultObject>();
      result->setBookmarks(bookmarks);
      operation->endOperationWithResultObject(result);
    });
  }
  std::vector<LSKBookmarkRef> bookmarks;
  // While this is set it wins over the bookmarks and each request ends with it; null lets the
  // bookmarks through.
  PFErrorRef error;
};

// A context app with a fixed app and fixed items. Both getters return references to its own
// members, so what they return is valid only while the object lives; a test that wants other items
// makes a new object.
class ContextApp : public LVMGradekitEnabledApplication {
 public:
  ContextApp(MXKApplicationRef app, std::vector<LVMGradekitShareableItemRef> items)
      : app_(std::move(app)), items_(std::move(items)) {}
  const std::shared_ptr<MXKApplication>& application() const override { return app_; }
  const std::vector<LVMGradekitShareableItemRef>& gradekitShareableItems() const override { return items_; }
  PFObservable& observable() override { return observable_; }

 private:
  MXKApplicationRef app_;
  std::vector<LVMGradekitShareableItemRef> items_;
  PFObservable observable_;
};

// Stands in for the provider and is its own observable, so the tree subscribes to the same object
// that the test calls report on.
class ContextApps : public PFObject, public PFObservable, public LVMGradekitApplicationProviding {
 public:
  const std::vector<std::shared_ptr<LVMGradekitEnabledApplication>>& gradekitApplications() const override {
    return apps_;
  }
  PFObservable& observable() override { return *this; }
  // The list is replaced between the two key-value calls, so an observer told of the change
  // already reads the new list. Nothing is compared here: an equal list is announced too, and it
  // is left to the tree to decide whether to rebuild.
  void report(std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> apps) {
    willChangeValueForKey("gradekitApplications");
    apps_ = std::move(apps);
    didChangeValueForKey("gradekitApplications");
  }

 private:
  std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> apps_;
};

// The tests vary only these two arguments: the bundle identifier tells apps apart and the name
// sorts and labels them, so two apps may share the name "Brovia".
MXKApplicationRef application(const std::string& bundleIdentifier, const std::string& name) {
  return MXKApplication::initWithShortVersionString(bundleIdentifier, name, std::nullopt, nullptr, 2, std::nullopt);
}

LVMGradekitShareableItemRef context(const std::string& appIdentifier, std::vector<std::string> path,
                                    const std::string& title, MXKGradekitContextNode::NodeList children = std::nullopt) {
  // The last element of the path is the context's own identifier, so {"u1", "l1"} makes "l1". The
  // path must not be empty, and it has to be read here, before the next line moves it away.
  auto made = std::make_shared<GKTContext>(2, path.back(), title);
  made->setIdentifierPath(std::move(path));
  made->setAppIdentifier(appIdentifier);
  return std::make_shared<LVMGradekitShareableItem>(MXKGradekitContextNode(made, std::move(children)));
}

// Makes the bare node that a parent context takes in its list of children, where context wraps its
// node as an item for an app. It has no children of its own, so it ends a branch of the tree.
std::shared_ptr<MXKGradekitContextNode> contextNode(const std::string& appIdentifier, std::vector<std::string> path,
                                                   const std::string& title) {
  auto made = std::make_shared<GKTContext>(2, path.back(), title);
  made->setIdentifierPath(std::move(path));
  made->setAppIdentifier(appIdentifier);
  return std::make_shared<MXKGradekitContextNode>(made, std::nullopt);
}

// The folder flag is separate from the children so that an empty folder can be made. A folder gets
// no URL, since it is opened rather than visited.
LSKBookmarkRef bookmark(const std::string& name, std::vector<LSKBookmarkRef> children = {}, bool folder = false) {
  auto made = std::make_shared<LSKBookmark>();
  made->setName(name);
  if (!folder) made->setURL(PFURL::URLWithString("https://example.com/" + name));
  made->setFolder(folder);
  made->setChildren(std::move(children));
  return made;
}

// "title: name name …" per group.
std::vector<std::string> groups(const std::vector<Tree::TreeNodes>& children) {
  std::vector<std::string> out;
  for (const auto& group : children) {
    // A group without a title starts with a bare colon: ": Cells Atoms" is one untitled group of
    // two nodes, and ":" alone is an untitled group that is still empty.
    std::string line = group.title.value_or("") + ":";
    // A node is read through its app when it has one and through its item otherwise; an item
    // without a name shows as "?" and so stands out in a failed comparison.
    for (const auto& node : group.nodes)
      line += " " + (node->app() ? node->app()->app->name() : node->item()->name().value_or("?"));
    out.push_back(line);
  }
  return out;
}

class LVMNavigationTreeTest : public LSAAppTest {
 protected:
  LVMNavigationTreeTest() : LSAAppTest(Daemon::fake) {}
  void SetUp() override {
    LSAAppTest::SetUp();
    daemon = std::make_shared<BookmarksDaemon>();
    // The two apps are listed against the alphabet, so a tree that shows Brovia first must have
    // sorted them.
    local = {application(MXKBooksCurrentPlatformBundleIdentifier(), "Readora"),
             application(MXKBroviaCurrentPlatformBundleIdentifier(), "Brovia")};
    // This source is shared by the whole process and its function points at the fixture, so it
    // must be set again for each test and cleared when the test ends.
    LVMGradekitApplicationSources::shared().localDaemon = [this] { return daemon; };
    // The books cache is the process's: an earlier test's books stay in it.
    LVMBookCache::sharedCache()->setBooks(std::nullopt);
  }
  void TearDown() override {
    // Cleared before the base class shuts down, so nothing that runs during the shutdown can reach
    // the fixture through the function.
    LVMGradekitApplicationSources::shared().localDaemon = nullptr;
    LSAAppTest::TearDown();
  }

  // The local apps go in as a function over the fixture's list, so the tree gets the list as it is
  // when it asks and not a copy made here. The fixture must outlive the tree's use of it.
  std::shared_ptr<Tree> makeTree() {
    return Tree::make({.localApplications = [this] { return local; }, .gradekitApplicationProvider = contextApps});
  }
  // Returns the first top-level node of that name, or null. When a local app and a context app
  // share a name, the one sorted first is found.
  std::shared_ptr<Node> top(const Tree& tree, const std::string& name) {
    for (const auto& node : tree.tree().nodes)
      if (node->app()->app->name() == name) return node;
    return nullptr;
  }

  std::vector<MXKApplicationRef> local;
  std::shared_ptr<ContextApps> contextApps = std::make_shared<ContextApps>();
  std::shared_ptr<BookmarksDaemon> daemon;
  Books books;
};

TEST_F(LVMNavigationTreeTest, TheAppsAreSortedAndContextAppsComeWithTheirProvidersNextReport) {
  // This report comes before the tree exists, so the tree cannot have observed it.
  contextApps->report({std::make_shared<ContextApp>(application("com.example.maths", "Maths 10"), std::vector<LVMGradekitShareableItemRef>{})});
  auto tree = makeTree();
  EXPECT_EQ(groups({tree->tree()}), std::vector<std::string>{": Brovia Readora"}) << "the list held before is not shown";
  int rebuilds = 0;
  auto token = tree->treePublisher().sink([&](const Tree::TreeNodes&) { ++rebuilds; });
  // Subscribing can itself deliver the present tree, so the count starts again from zero and
  // covers only the reports that follow.
  rebuilds = 0;

  auto maths10 = std::make_shared<ContextApp>(
      application("com.example.maths", "Maths 10"),
      std::vector<LVMGradekitShareableItemRef>{context("com.example.maths", {"u1"}, "Unit 1")});
  auto maths2 = std::make_shared<ContextApp>(application("com.example.maths2", "Maths 2"), std::vector<LVMGradekitShareableItemRef>{});
  auto readoraContexts = std::make_shared<ContextApp>(application("com.vorel.Readora", "Readora"),
                                                      std::vector<LVMGradekitShareableItemRef>{});
  // A context app named as the local browser stays after it.
  auto brovia = std::make_shared<ContextApp>(application("com.example.brovia", "Brovia"), std::vector<LVMGradekitShareableItemRef>{});
  // Four apps arrive out of order in a single report, which must cost one rebuild, not one for
  // each app.
  contextApps->report({maths10, readoraContexts, maths2, brovia});
  EXPECT_EQ(rebuilds, 1);
  // Digits in names compare as numbers: Maths 2 comes before Maths 10, though character by
  // character "1" would sort before "2". The reported Readora adds no second entry beside the
  // local one.
  EXPECT_EQ(groups({tree->tree()}), std::vector<std::string>{": Brovia Brovia Maths 2 Maths 10 Readora"});
  // Both apps are named Brovia, so only the bundle identifier shows which of them the sort put
  // first.
  EXPECT_EQ(tree->tree().nodes[0]->app()->app->bundleIdentifier(), MXKBroviaCurrentPlatformBundleIdentifier());
  ASSERT_EQ(tree->gradekitApplications().size(), 3u) << "the books app is never a context app";
  EXPECT_TRUE(top(*tree, "Maths 10")->app()->hasSubItems);
  EXPECT_FALSE(top(*tree, "Maths 2")->app()->hasSubItems);
  // The context app reported for Readora carries no items, so this entry opens because it is the
  // books app and not because of the report.
  EXPECT_TRUE(top(*tree, "Readora")->app()->hasSubItems);

  // The same apps in the same order: no rebuild.
  contextApps->report({maths10, maths2, brovia});
  EXPECT_EQ(rebuilds, 1);
  // The order of the report counts in the comparison: swapping two apps rebuilds the tree even
  // though the sorted names come out the same.
  contextApps->report({maths2, maths10, brovia});
  EXPECT_EQ(rebuilds, 2);

  // A context app opens its contexts; a context's sub-contexts open below it.
  auto maths = std::make_shared<ContextApp>(
      application("com.example.maths", "Maths 10"),
      std::vector<LVMGradekitShareableItemRef>{context("com.example.maths", {"u1"}, "Unit 1",
                                                       std::vector{contextNode("com.example.maths", {"u1", "l1"}, "Lesson 1")})});
  contextApps->report({maths});
  // The node is looked up after the report, because the items with the nested lesson belong to the
  // context app that has just arrived.
  auto node = top(*tree, "Maths 10");
  // Contexts come along with the report, so the children can be read at once, without running the
  // main loop as bookmarks and books need.
  node->fetchChildren();
  EXPECT_EQ(groups(node->children()), std::vector<std::string>{": Unit 1"});
  auto unit = node->children()[0].nodes[0];
  EXPECT_FALSE(unit->isLeaf());
  unit->fetchChildren();
  auto lesson = unit->children()[0].nodes[0];
  EXPECT_TRUE(lesson->isLeaf());
  // The lesson hangs below a unit, not directly below the app, so the app must be found through
  // both levels.
  EXPECT_EQ(lesson->parentApp()->name(), "Maths 10");
  auto shareable = std::dynamic_pointer_cast<LVMGradekitShareable>(lesson->item());
  ASSERT_NE(shareable, nullptr);
  // The whole path from the top context is kept; "l1" alone would not say which unit the lesson
  // belongs to.
  EXPECT_EQ(shareable->path(), (std::optional<std::vector<std::string>>{{"u1", "l1"}}));
  EXPECT_EQ(lesson->bookName(), std::nullopt);
}

TEST_F(LVMNavigationTreeTest, TheBrowserOpensItsBookmarksAndKeepsThemWhenAFetchFails) {
  // One entry for each case: a plain bookmark, a folder with contents and a folder without any.
  daemon->bookmarks = {bookmark("News"), bookmark("Science", {bookmark("Cells"), bookmark("Atoms")}, true),
                       bookmark("Empty", {}, true)};
  auto tree = makeTree();
  auto browser = top(*tree, "Brovia");
  browser->fetchChildren();
  EXPECT_TRUE(browser->children().empty()) << "filled when the fetch ends";
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !browser->children().empty(); }));
  EXPECT_EQ(groups(browser->children()), std::vector<std::string>{": News Science Empty"});
  const auto& nodes = browser->children()[0].nodes;
  EXPECT_TRUE(nodes[0]->isLeaf());
  EXPECT_FALSE(nodes[1]->isLeaf());
  // Whether a node opens depends on its children and not on the folder flag, so the teacher is not
  // led into an empty level.
  EXPECT_TRUE(nodes[2]->isLeaf()) << "an empty folder";
  // The subfolder's bookmarks came with the one fetch of the browser, so opening it fills its
  // children without another wait.
  nodes[1]->fetchChildren();
  EXPECT_EQ(groups(nodes[1]->children()), std::vector<std::string>{": Cells Atoms"});
  EXPECT_EQ(nodes[1]->children()[0].nodes[0]->parentApp()->name(), "Brovia");

  // A fetch that fails leaves what the node had.
  daemon->error = PFError::posixError(EIO);
  // A failed fetch changes nothing that could be waited for, so the logged error is the sign that
  // it has ended. The capture has to start before the fetch, or the record could be missed.
  PFLogCapture log{PFLogLevel::Error};
  browser->fetchChildren();
  auto logged = [&] {
    for (const auto& record : log.records())
      if (record.message.rfind("LVMNavigationTreeProvider- error fetching brovia bookmarks: ", 0) == 0) return true;
    return false;
  };
  ASSERT_TRUE(PFRunMainLoopUntil(logged));
  EXPECT_EQ(groups(browser->children()), std::vector<std::string>{": News Science Empty"});
}

TEST_F(LVMNavigationTreeTest, ABookWithChaptersOffersItselfThenItsChaptersOnce) {
  // The flag marks Atlas as a book with chapters; Poems goes without it. The last part of the
  // store URL, "atlas-1", is the identifier under which the chapters are scripted below and later
  // requested.
  books.books = {Books::book("Atlas", "https://books.example/store/atlas-1", true),
                 Books::book("Poems", "https://books.example/store/poems")};
  books.chaptersByIdentifier["atlas-1"] = {
      Books::chapter("Rivers", "https://books.example/store/atlas-1#rivers",
                     {Books::chapter("Deltas", "https://books.example/store/atlas-1#deltas")}),
      Books::chapter("Mountains", "https://books.example/store/atlas-1#mountains")};
  auto tree = makeTree();
  auto readora = top(*tree, "Readora");
  readora->fetchChildren();
  EXPECT_EQ(groups(readora->children()), std::vector<std::string>{":"}) << "the cache is empty until its first fetch";
  // One untitled group is there from the start, even while it is empty, so reading element 0 in
  // the wait is valid.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return readora->children()[0].nodes.size() == 2; }));
  EXPECT_EQ(groups(readora->children()), std::vector<std::string>{": Atlas Poems"});
  auto atlas = readora->children()[0].nodes[0];
  auto poems = readora->children()[0].nodes[1];
  EXPECT_TRUE(atlas->isBook());
  EXPECT_FALSE(atlas->isLeaf()) << "a book with chapters opens";
  EXPECT_TRUE(poems->isLeaf()) << "a book without chapters is chosen";

  // Opened twice: the "Book" group at once, one "Content" group after the fetches.
  atlas->fetchChildren();
  EXPECT_EQ(groups(atlas->children()), std::vector<std::string>{"Book: Atlas"});
  // The same book appears twice with different behaviour: in the list of books it opens, while
  // inside its own menu it is a leaf. If it opened here too, the teacher could go down into Atlas
  // without end and never choose it.
  const auto whole = atlas->children()[0].nodes[0];
  EXPECT_TRUE(whole->isLeaf()) << "the book itself, in its own menu";
  EXPECT_EQ(whole->bookName(), std::optional<std::string>("Atlas"));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return atlas->children().size() == 2; }));
  // The "Content" group already exists now. Two more openings ask for the chapters again, 1 + 2 =
  // 3 requests, and each answer must replace that group instead of adding another.
  atlas->fetchChildren();
  atlas->fetchChildren();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return books.chaptersRequests.size() == 3; }));
  // The count of requests shows only that they were sent; running until idle lets the last answers
  // arrive before the groups are compared.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(groups(atlas->children()), (std::vector<std::string>{"Book: Atlas", "Content: Rivers Mountains"}));
  EXPECT_EQ(books.chaptersRequests[0]->identifier(), std::optional<std::string>("atlas-1"));
  // The identifier type is the host of the book's store URL, while the identifier above is the
  // last part of its path.
  EXPECT_EQ(books.chaptersRequests[0]->identifierType(), std::optional<std::string>("books.example"));
  EXPECT_EQ(books.chaptersRequests[0]->path(), std::optional<std::string>("/books/Atlas.book"));

  // A chapter with subchapters opens them and reports its book and app.
  auto rivers = atlas->children()[1].nodes[0];
  EXPECT_FALSE(rivers->isLeaf());
  // Subchapters arrive inside their chapter, so this level needs no request and no wait.
  rivers->fetchChildren();
  auto deltas = rivers->children()[0].nodes[0];
  EXPECT_TRUE(deltas->isLeaf());
  // The subchapter lies two levels below the book and still knows its name, which a chosen place
  // needs later.
  EXPECT_EQ(deltas->bookName(), std::optional<std::string>("Atlas"));
  EXPECT_EQ(deltas->parentApp()->name(), "Readora");
}

// The tree bound as the navigate menus bind to it: the top level and the
// children of the nodes the teacher opens, each read from the node the
// menu shows now. The apps come from the context-app provider's reports,
// the bookmarks from this computer's student daemon, the books and
// chapters from the books service.
TEST_F(LVMNavigationTreeTest, TheTopLevelAndEachOpenedNodePublishWhatTheirFetchesBring) {
  daemon->bookmarks = {bookmark("News"), bookmark("Science", {bookmark("Cells")}, true)};
  books.books = {Books::book("Atlas", "https://books.example/store/atlas-1", true)};
  books.chaptersByIdentifier["atlas-1"] = {Books::chapter("Rivers", "https://books.example/store/atlas-1#rivers")};
  auto tree = makeTree();
  // Looks the node up on each call instead of keeping it, so that a rebuilt tree is read through
  // the nodes it holds now.
  const auto node = [this, tree](const std::string& name) { return top(*tree, name); };
  const auto atlas = [node]() -> std::shared_ptr<Node> {
    auto readora = node("Readora");
    // Until the books are listed there is no Atlas node, and the Readora node is returned in its
    // place. The check below thus always has a publisher to bind to, and a result other than the
    // Readora node means that Atlas is listed.
    if (readora->children().empty() || readora->children()[0].nodes.empty()) return readora;
    return readora->children()[0].nodes[0];
  };
  const auto children = [](const std::vector<Tree::TreeNodes>& value) { return lvm_observableValue(groups(value)); };
  const auto maths = std::make_shared<ContextApp>(application("com.example.maths", "Maths"),
                                                  std::vector<LVMGradekitShareableItemRef>{});
  const auto readoraContexts = std::make_shared<ContextApp>(application("com.vorel.Readora", "Readora"),
                                                            std::vector<LVMGradekitShareableItemRef>{});
  const auto failed = [](const PFLogCapture& log) {
    for (const auto& record : log.records())
      if (record.message.rfind("LVMNavigationTreeProvider- error fetching brovia bookmarks: ", 0) == 0) return true;
    return false;
  };
  const auto figures = lvmCheckPublishedValues({
      "LVMNavigationTreeProvider and its nodes",
      {
          lvmPublished("tree", [=] { return tree->treePublisher(); }, [=] { return tree->tree(); },
                       [](const Tree::TreeNodes& value) { return lvm_observableValue(groups({value})); }),
          lvmPublished("Brovia.children", [=] { return node("Brovia")->childrenPublisher(); },
                       [=] { return node("Brovia")->children(); }, children),
          lvmPublished("Readora.children", [=] { return node("Readora")->childrenPublisher(); },
                       [=] { return node("Readora")->children(); }, children),
          lvmPublished("Atlas.children", [=] { return atlas()->childrenPublisher(); },
                       [=] { return atlas()->children(); }, children),
      },
      {
          {"the context apps report Maths", [&] { contextApps->report({maths}); }, {"tree"}},
          {"they report it again with the books app's contexts", [&] { contextApps->report({maths, readoraContexts}); },
           {}},
          {"the teacher opens the browser",
           [&] {
             // The step waits for the bookmarks itself, so what the fetch publishes is counted
             // here and not in the next step.
             node("Brovia")->fetchChildren();
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return !node("Brovia")->children().empty(); }));
           },
           {"Brovia.children"}},
          {"the bookmarks cannot be fetched when it opens again",
           [&] {
             daemon->error = PFError::posixError(EIO);
             PFLogCapture log{PFLogLevel::Error};
             node("Brovia")->fetchChildren();
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return failed(log); }));
           },
           {}},
          {"the teacher opens the books app",
           [&] {
             node("Readora")->fetchChildren();
             // The two pointers differ as soon as atlas() finds a listed book and no longer falls
             // back to the Readora node.
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return atlas() != node("Readora"); }));
           },
           // The cached books at once, then the books service's; Atlas
           // is read from the books app until it is listed.
           {}, {"Readora.children"}, {"Atlas.children"}},
          {"the teacher opens Atlas twice",
           [&] {
             // The wait counts from the requests made so far, so it holds even if earlier steps
             // have already asked for chapters.
             const std::size_t asked = books.chaptersRequests.size();
             atlas()->fetchChildren();
             atlas()->fetchChildren();
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return books.chaptersRequests.size() == asked + 2; }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           // The "Book" group at once each time, one "Content" after the fetches.
           {}, {"Atlas.children"}},
      },
  });
  EXPECT_EQ(groups(atlas()->children()), (std::vector<std::string>{"Book: Atlas", "Content: Rivers"}));
  // The second fetch failed, so these are still the bookmarks of the first one.
  EXPECT_EQ(groups(node("Brovia")->children()), std::vector<std::string>{": News Science"});
  RecordProperty("publishedValues", static_cast<int>(figures));
}

}  // namespace

namespace {

using NavigateMenu = LVMActionNavigateAppSecondaryMenuViewModel;

// Flattens the sections into one list: "# " marks a header, "> " a row that opens another menu,
// and no mark a row that is chosen or blank. Headers are tested first, so a header never gets the
// other mark.
std::vector<std::string> menuRows(const LVMSecondaryMenuViewModel& menu) {
  std::vector<std::string> out;
  for (const auto& section : menu.sectionViewModels())
    for (const auto& row : section->itemViewModels())
      out.push_back((row->isHeader() ? "# " : row->isNavigable() ? "> " : "") + row->description());
  return out;
}

// Headers are skipped, so looking for a place cannot hit a section title of the same name. Null
// means that the row is not listed, which the waits below use to tell that a fetch has not yet
// ended.
std::shared_ptr<LVMSecondaryMenuItemViewModel> menuRow(const LVMSecondaryMenuViewModel& menu, const std::string& name) {
  for (const auto& section : menu.sectionViewModels())
    for (const auto& row : section->itemViewModels())
      if (!row->isHeader() && row->description() == name) return row;
  return nullptr;
}

TEST_F(LVMNavigationTreeTest, TheNavigateMenusWalkDownToAPlace) {
  books.books = {Books::book("Atlas", "https://books.example/store/atlas-1", true)};
  books.chaptersByIdentifier["atlas-1"] = {Books::chapter(
      "Rivers", "https://books.example/store/atlas-1#rivers",
      {Books::chapter("Deltas", "https://books.example/store/atlas-1#deltas")})};
  // The empty title makes a context without a usable name, for the blank row at the end of the
  // test.
  auto unnamed = context("com.example.maths", {"x"}, "");
  contextApps->report({});
  // This local menu hides the fixture's top function for the rest of the test. The null node makes
  // it the top level, titled "Navigate" for want of a name.
  auto top = NavigateMenu::make(nullptr, {.localApplications = [this] { return local; }, .gradekitApplicationProvider = contextApps});
  EXPECT_EQ(top->title(), std::optional<std::string>("Navigate"));
  EXPECT_EQ(top->placeholder(), std::optional<LVMSecondaryMenuViewModel::Placeholder>(
                                    LVMSecondaryMenuViewModel::PlaceholderText{"No Apps"}));
  EXPECT_EQ(menuRows(*top), (std::vector<std::string>{"> Brovia", "> Readora"}));
  contextApps->report({std::make_shared<ContextApp>(application("com.example.maths", "Maths"),
                                                    std::vector<LVMGradekitShareableItemRef>{unnamed})});
  EXPECT_EQ(menuRows(*top), (std::vector<std::string>{"> Brovia", "> Maths", "> Readora"})) << "the menu follows its tree";

  // The books app, then a book: its own "Book" group and, once fetched, its "Content".
  auto readora = lvm_navigateMenuChoice(menuRow(*top, "Readora"));
  ASSERT_TRUE(readora && readora->nextMenu);
  EXPECT_EQ(readora->nextMenu->title(), std::optional<std::string>("Readora"));
  EXPECT_EQ(readora->nextMenu->placeholder(), std::optional<LVMSecondaryMenuViewModel::Placeholder>(
                                                  LVMSecondaryMenuViewModel::PlaceholderText{"No Items"}));
  // The test never calls fetchChildren here: the menus start their own fetches, and the test only
  // waits for the rows.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return menuRow(*readora->nextMenu, "Atlas") != nullptr; }));
  auto atlas = lvm_navigateMenuChoice(menuRow(*readora->nextMenu, "Atlas"));
  ASSERT_TRUE(atlas && atlas->nextMenu);
  // One section is the book itself and is there first; the second comes with the fetched chapters.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return atlas->nextMenu->sectionViewModels().size() == 2; }));
  EXPECT_EQ(menuRows(*atlas->nextMenu), (std::vector<std::string>{"# Book", "Atlas", "# Content", "> Rivers"}));
  auto rivers = lvm_navigateMenuChoice(menuRow(*atlas->nextMenu, "Rivers"));
  ASSERT_TRUE(rivers && rivers->nextMenu);
  auto deltas = lvm_navigateMenuChoice(menuRow(*rivers->nextMenu, "Deltas"));
  // Deltas has no subchapters, so the choice carries a finished place, where the choices above
  // carried a next menu.
  ASSERT_TRUE(deltas && deltas->chosen);
  const auto& place = *deltas->chosen;
  // The place gathers what the walk passed: the app's bundle identifier and name from the top, the
  // book's name from the middle, and the URL and item name from the chapter. A chapter is reached
  // by its URL, so there is no context path.
  EXPECT_EQ(place.handlingBundleIDs, std::vector<std::string>{MXKBooksCurrentPlatformBundleIdentifier()});
  EXPECT_EQ(place.url, PFURL::URLWithString("https://books.example/store/atlas-1#deltas"));
  EXPECT_EQ(place.gradekitContextPath, std::nullopt);
  EXPECT_EQ(place.appName, "Readora");
  EXPECT_EQ(place.itemName, "Deltas");
  EXPECT_EQ(place.bookName, std::optional<std::string>("Atlas"));

  // The desktop row: "App", the app, the place.
  LVMActionNavigateViewModel row(place);
  EXPECT_EQ(row.primaryText(), "App");
  EXPECT_EQ(row.secondaryText(), std::optional<std::string>("Readora"));
  EXPECT_EQ(row.tertiaryText(), std::optional<std::string>("Deltas"));
  EXPECT_EQ(row.app(), place.app);

  // A context without a name is listed blank and cannot be chosen.
  auto maths = lvm_navigateMenuChoice(menuRow(*top, "Maths"));
  ASSERT_TRUE(maths && maths->nextMenu);
  EXPECT_EQ(menuRows(*maths->nextMenu), std::vector<std::string>{""});
  const auto& blank = maths->nextMenu->sectionViewModels()[0]->itemViewModels()[0];
  // The choice is empty altogether: a blank row gives neither a place nor a next menu.
  EXPECT_FALSE(lvm_navigateMenuChoice(blank).has_value());
  // An unnamed node falls back to the same title as the top level, so a menu is not left without a
  // heading.
  EXPECT_EQ(NavigateMenu::titleFor(std::dynamic_pointer_cast<LVMActionMenuNavigateShareableSecondaryMenuItemViewModel>(blank)->node().get()),
            "Navigate");
}

}  // namespace
