#pragma once
// The screen of the teacher's agenda library. In default mode it is the
// library of the app's home (open, create, rename, duplicate, delete,
// share, download, evict, move to Nimbra); in popUp mode a read-only picker
// a running class shows. It owns the collection (rows, search, sort,
// selection) and the descriptors observer that keeps the collection in step
// with the daemon, builds the toolbar and context menus, and publishes one
// piece of modal content at a time for the app to present. It never touches
// files or the agenda store: every change and observation is a task request
// through its request performer to the daemon. A chosen agenda goes to the
// selection handler as the app's unopened document, with whether it was
// just created. Every closure it hands out holds it weakly. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/agenda_library/collection/LVMAgendaCollection.h"
#include "LessonaryViewModelKit/agenda_library/collection/LVMAgendaDescriptorsObserver.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/Published.h"

class KXTOperation;
class KXTRemoteTaskOperation;
class KXTTaskRequest;
class LSKRequestPerformingProtocol;
class LVMActionableMentorixButtonViewModel;
class LVMAgendaDocument;
class LVMAgendaDocumentPrimitives;
class LVMDocumentBrowserViewModel;
class LVMNewAlertViewModel;
class LVMSearchBarViewModel;
class LVMShareActivityViewModel;
class MXKAgendaDescriptor;

inline constexpr const char* MXKAgendaMigrationAvailableNotificationName = "MXKAgendaMigrationAvailableNotification";
inline constexpr const char* MXKAgendaMigrationUnavailableNotificationName =
    "MXKAgendaMigrationUnavailableNotification";

class LVMAgendaBrowserViewModel : public PFObject,
                                  public LVMAgendaCollectionDelegate,
                                  public KXTTaskOperationNotificationDelegate {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using Collection = LVMAgendaCollection;
  using DescriptorsObserver = LVMAgendaDescriptorsObserver;
  enum class Mode { defaultMode, popUp };

  struct PopoverSource {
    std::string identifier;
  };
  struct NavigationBarSource {};
  using SharePopoverSourceType = std::variant<PopoverSource, NavigationBarSource>;

  struct NoModalContent {
    bool shouldDismissViewController = true;
  };
  struct DocumentBrowserContent {
    std::shared_ptr<LVMDocumentBrowserViewModel> viewModel;
  };
  struct AlertContent {
    std::shared_ptr<LVMNewAlertViewModel> viewModel;
  };
  struct ActivityContent {
    SharePopoverSourceType source;
    std::shared_ptr<LVMShareActivityViewModel> viewModel;
  };
  using ModalContent = std::variant<NoModalContent, DocumentBrowserContent, AlertContent, ActivityContent>;

  // The toolbar's identifiers (the picker's "cancel" is not one of them).
  enum class NavItemIdentifier { deleteItem, documentBrowser, sort, create, select, finishSelection, share,
                                 editMentorix, search };
  static std::string stringForNavItemIdentifier(NavItemIdentifier identifier);
  static std::optional<NavItemIdentifier> navItemIdentifierForString(const std::string& string);

  using DocumentSelectionHandler = std::function<void(std::shared_ptr<LVMAgendaDocument> document, bool isNew)>;

  static std::shared_ptr<LVMAgendaBrowserViewModel> make(
      std::shared_ptr<LVMAgendaDocumentPrimitives> agendaDocumentPrimitives,
      std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel,
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, Mode mode,
      DocumentSelectionHandler documentSelectionHandler);
  // The app's agenda-document primitives and the registry's daemon proxy
  // (fatal before LVM::setUpWith).
  static std::shared_ptr<LVMAgendaBrowserViewModel> make(
      Mode mode, std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel,
      DocumentSelectionHandler documentSelectionHandler);
  ~LVMAgendaBrowserViewModel() override;

  // Read by the views.
  const std::shared_ptr<Collection>& collection() const { return collection_; }
  Mode mode() const { return mode_; }
  bool allowsEditing() const { return mode_ != Mode::popUp; }
  const std::shared_ptr<LVMSearchBarViewModel>& searchBar();
  const std::shared_ptr<LVMNewNavigationToolbarViewModel>& navigationToolbar();
  const ModalContent& modalContent() const { return modalContent_.value(); }
  pub::AnyPublisher<ModalContent> modalContentPublisher() const { return modalContent_.publisher(); }
  pub::AnyPublisher<PFURL> revealInFilescopePublisher() const { return revealInFilescopeSubject_; }
  std::optional<LVMMenuViewModel> contextMenuFor(const std::string& identifier);
  // Title and subtitle of an empty search.
  static std::pair<std::string, std::string> noSearchResultsTextFor(const std::string& query);
  void revealURLInFilescope(const PFURL& url);

  // Called by the views.
  void viewWillAppear();
  void viewDidAppear();
  void viewDidDisappear();
  void openItemWith(const std::string& identifier);
  void openSelectedItems();
  void deleteSelectedItems();
  void openAgendaWith(const std::string& identifier);
  void finishWithAgendaAt(const std::optional<PFURL>& url, bool isNew);
  void duplicateAgendaWith(const std::string& identifier);

  // The menu bar.
  std::shared_ptr<PFObject> targetForSystemMenuAction(const std::string& action);
  void showTeacherInfo();

  // LVMAgendaCollectionDelegate.
  void collectionDidChangeState() override;
  void collectionPerformPrimaryAction(const std::string& identifier) override;
  // KXTTaskOperationNotificationDelegate (the migration availability).
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

  // What the tests look at.
  const std::shared_ptr<DescriptorsObserver>& descriptorsObserver();
  const std::shared_ptr<KXTRemoteTaskOperation>& observeCloudMigrationAvailabilityOperation() const {
    return observeCloudMigrationAvailabilityOperation_;
  }
  bool isPresentingMigrateAllAlert() const { return isPresentingMigrateAllAlert_; }
  static bool canDisplayTeacherInfo();

  LVMAgendaBrowserViewModel(std::shared_ptr<LVMAgendaDocumentPrimitives> agendaDocumentPrimitives,
                            std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel,
                            std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, Mode mode,
                            DocumentSelectionHandler documentSelectionHandler);

 private:
  using Completion = std::function<void(LVMAgendaBrowserViewModel& browser, const std::shared_ptr<KXTOperation>& operation)>;

  void start();
  void setModalContent(ModalContent content) { modalContent_.set(std::move(content)); }
  void dismissModalContent() { setModalContent(NoModalContent{true}); }
  // Handlers that hold the browser weakly and do nothing once it is gone.
  std::function<void()> weakly(std::function<void(LVMAgendaBrowserViewModel&)> body);
  // The common steps of a library command: an operation for the request
  // (none ends the command), its finish target or a completion step on the
  // main queue after it, then the shared background queue.
  std::shared_ptr<KXTRemoteTaskOperation> send(const std::shared_ptr<KXTTaskRequest>& request, Completion finishTarget,
                                               Completion completionStep = nullptr);

  // Commands.
  void presentCreateAgendaPromptWith(const std::string& proposedName);
  // The name prompt of create and rename ("File Name").
  void presentFileNamePrompt(const std::string& initialText,
                             std::function<std::string(const std::optional<std::string>&)> sanitizer,
                             const std::string& confirmTitle, std::function<void(const std::string&)> confirmTextHandler);
  void createAgendaWith(const std::string& fileName);
  void presentFilenameCollisionAlertWith(const std::string& name, std::function<void()> completionHandler);
  void presentRenameAgendaPromptWith(const std::string& identifier);
  void renameAgendaWith(const std::string& identifier, const std::string& name);
  void duplicateAgendasWith(const std::vector<std::string>& identifiers);
  void presentDeleteAgendasPromptFor(const std::vector<std::string>& identifiers);
  std::string deleteAgendaAlertTextFor(const std::vector<std::string>& identifiers) const;
  void deleteAgendasWith(const std::vector<std::string>& identifiers);
  void shareAgendasWith(const std::set<std::string>& identifiers, SharePopoverSourceType source);
  void downloadAgendaWith(const MXKAgendaDescriptor& descriptor);
  void downloadAgendaOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void evictAgendaWith(const std::string& identifier);
  std::optional<PFURL> resolvedURLOf(const std::string& identifier) const;
  std::vector<std::string> selectionInOrder() const;

  // Cloud migration.
  void beginObservingMigrationAvailability();
  void observeCloudMigrationAvailabilityOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void resolveMassCloudMigration(bool shouldMigrate);
  void migrateAgendasWith(const std::vector<std::string>& identifiers);

  // Toolbar and menus.
  void makeNavigationToolbar();
  LVMNewNavigationToolbarViewModel::Items rightItems();
  LVMNewNavigationToolbarViewModel::ItemRef teacherItem();
  LVMMenuViewModel viewAndSortMenu();
  const LVMNewNavigationToolbarViewModel::ItemRef& documentBrowserNavItem();
  const LVMNewNavigationToolbarViewModel::ItemRef& shareNavItem();
  bool isOpenOrCreateEnabled() const;
  void presentDocumentBrowser();
  void documentBrowserDidPick(const std::optional<PFURL>& url);
  LVMMenuViewModel nimbraAgendaItemContextMenuWith(const std::string& identifier);
  LVMMenuViewModel localAgendaItemContextMenuWith(const std::string& identifier);

  std::shared_ptr<Collection> collection_;
  std::shared_ptr<LVMAgendaDocumentPrimitives> agendaDocumentPrimitives_;
  std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  Mode mode_;
  DocumentSelectionHandler documentSelectionHandler_;
  std::vector<PFCancelableRef> subscriptions_;
  std::shared_ptr<KXTRemoteTaskOperation> observeCloudMigrationAvailabilityOperation_;
  bool isPresentingMigrateAllAlert_ = false;
  std::shared_ptr<LVMSearchBarViewModel> searchBar_;
  std::shared_ptr<DescriptorsObserver> descriptorsObserver_;
  pub::Published<ModalContent> modalContent_{ModalContent(NoModalContent{true})};
  pub::PassthroughSubject<PFURL> revealInFilescopeSubject_;
  LVMNewNavigationToolbarViewModel::ItemRef documentBrowserNavItem_;
  LVMNewNavigationToolbarViewModel::ItemRef shareNavItem_;
  std::shared_ptr<LVMNewNavigationToolbarViewModel> navigationToolbar_;
};
