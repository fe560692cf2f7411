#pragma once
// The places a navigate action can send students to, as a lazily loaded
// tree: on top the apps (this computer's web browser and books app, and the
// apps that publish progress contexts), below an app its content (the
// browser's bookmarks and folders; the books, and below a book with chapters
// the book itself and its chapters; an app's context tree). The provider
// publishes the top level and rebuilds it when the list of context apps
// changes (compared by bundle identifier, in order); each node fetches its
// own children when a menu asks, replacing them at once or when a fetch
// ends. Failed fetches are logged and leave a node's children as they were.
// One provider per opening of the top navigate menu. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKShareableItem.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyPublisher.h"
#include "platform/publish/Published.h"

class KXTOperation;
class LVMGradekitApplicationProviding;
class LVMGradekitEnabledApplication;
class LVMGradekitShareableItem;

// A shareable item that carries a progress-context path.
class LVMGradekitShareable {
 public:
  virtual ~LVMGradekitShareable() = default;
  virtual std::optional<std::vector<std::string>> path() const = 0;
};

// A progress context as a tree item, made with its sub-contexts.
class LVMGradekitNavigationItem : public MXKShareableItem, public LVMGradekitShareable {
 public:
  explicit LVMGradekitNavigationItem(LVMGradekitShareableItem& context);
  std::optional<std::vector<std::string>> path() const override { return path_; }

 private:
  std::vector<std::string> path_;
};

class LVMNavigationTreeProvider : public PFObject {
 public:
  struct NavigableApp {
    MXKApplicationRef app;
    // Always for the browser and the books app; a context app with contexts.
    bool hasSubItems = false;
    // A context app's top-level contexts, as the tree was built.
    std::vector<std::shared_ptr<MXKShareableItem>> items;
  };

  class TreeNode;
  // One group of sibling nodes; only a book's groups are titled.
  struct TreeNodes {
    std::optional<std::string> title;
    std::vector<std::shared_ptr<TreeNode>> nodes;
  };

  class TreeNode : public PFObject {
   public:
    // An app at the top.
    explicit TreeNode(NavigableApp app);
    // A content item below `parent`.
    TreeNode(std::shared_ptr<MXKShareableItem> item, const std::shared_ptr<TreeNode>& parent);
    std::string className() const override { return "LVMNavigationTreeProvider.TreeNode"; }

    // "Book" and "Content", looked up once.
    static const std::string& bookTitle();
    static const std::string& bookSubtitle();

    std::shared_ptr<TreeNode> parent() const { return parent_.lock(); }
    const std::optional<NavigableApp>& app() const { return app_; }
    const std::shared_ptr<MXKShareableItem>& item() const { return item_; }
    const std::vector<TreeNodes>& children() const { return children_.value(); }
    // The current children at once, then each replacement.
    pub::AnyPublisher<std::vector<TreeNodes>, pub::Never> childrenPublisher() const { return children_.publisher(); }

    // A book with chapters.
    bool isBook() const;
    // Chosen rather than opened: an item without sub-items, or a book with
    // chapters in its own menu, where it stands for the whole book.
    bool isLeaf() const;
    // The book this node is or belongs to.
    std::optional<std::string> bookName() const;
    // The app at the root of the node's branch.
    MXKApplicationRef parentApp() const;

    // Fills the children, at once or when a fetch ends; each call starts over.
    void fetchChildren();
    // The fetches' completions.
    void fetchBroviaBookmarksOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
    void fetchChaptersOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

   private:
    TreeNodes childNodes(const std::vector<std::shared_ptr<MXKShareableItem>>& items, std::optional<std::string> title);
    void setBooksFromCache();
    void fetchBookChapters(const MXKShareableItem& book);

    std::weak_ptr<TreeNode> parent_;
    pub::Published<std::vector<TreeNodes>> children_{{}};
    std::optional<NavigableApp> app_;
    std::shared_ptr<MXKShareableItem> item_;
  };

  // Where the tree's apps come from: empty members give this computer's
  // navigable apps and a new provider of the context apps.
  struct Sources {
    std::function<std::vector<MXKApplicationRef>()> localApplications;
    std::shared_ptr<LVMGradekitApplicationProviding> gradekitApplicationProvider;
  };

  // Builds the top level of local apps at once, then follows the context apps.
  static std::shared_ptr<LVMNavigationTreeProvider> make(Sources sources = {});
  LVMNavigationTreeProvider() = default;
  ~LVMNavigationTreeProvider() override;
  std::string className() const override { return "LVMNavigationTreeProvider"; }

  const TreeNodes& tree() const { return tree_.value(); }
  // The current top level at once, then each rebuild.
  pub::AnyPublisher<TreeNodes, pub::Never> treePublisher() const { return tree_.publisher(); }
  // The context apps the current tree was built from (the books app left out).
  const std::vector<std::shared_ptr<LVMGradekitEnabledApplication>>& gradekitApplications() const {
    return gradekitApplications_;
  }
  // Rebuilds and publishes the top level (new nodes each time).
  void updateTree();

 private:
  void observeAppProvider();
  void gradekitApplicationsChanged();

  Sources sources_;
  PFCancelableRef gradekitApplicationsObservation_;
  std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> gradekitApplications_;
  pub::Published<TreeNodes> tree_{TreeNodes{}};
};
