#pragma once
// The "Files" screen of one share-files action of an item of the agenda
// running in class: one row per file, with its title, a subtitle and an
// icon kept current from the file's live agenda asset. A file that can no
// longer be found gets the red warning icon, the subtitle "Missing" and three
// buttons: Replace File (a document picker), Show in Filescope (the same
// picker, opened where the file was last seen; desktop only) and Remove
// File. A replacement or a removal is written into the agenda document
// through the live agenda; the screen follows the live item, so its rows are
// rebuilt from the document's new content, and the rows of unchanged files
// stay the same row objects.
//
// The live agenda (live_agenda, above this module) hands the screen its item
// through `Item` and `Action`, what the screen reads and writes of them.
// Failures (an action no longer in the item, a pick of nothing, a file
// already attached, a live agenda that is gone) change nothing, silently.
// Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/AnyPublisher.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/Published.h"

class LVMConcreteButtonViewModel;
class LVMNewNavigationToolbarViewModel;

class LVMAgendaFileManagerViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  // One action of the live item.
  class Action {
   public:
    virtual ~Action() = default;
    virtual MXKAgendaActionRef underlyingAction() const = 0;
    // Whether the action shares files (kind share).
    virtual bool isShare() const = 0;
    // The live assets of the share action's files, in the order of its
    // assets; none for other actions.
    virtual std::vector<std::shared_ptr<LVMLiveAgendaAsset>> shareLiveAssets() const = 0;
  };
  // The live agenda item.
  class Item {
   public:
    virtual ~Item() = default;
    // The current list of actions at once, then every new list.
    virtual pub::AnyPublisher<std::vector<std::shared_ptr<Action>>, pub::Never> actionsPublisher() = 0;
    // Writes `assets` as the assets of the action's underlying share action
    // into the document, through the live agenda that owns the item
    // (nothing when it is gone).
    virtual void writeAssets(const std::vector<MXKAgendaAssetRef>& assets, const std::shared_ptr<Action>& action) = 0;
  };

  enum class Tint { default_, red, tertiaryLabel };
  struct SystemImageConfiguration {
    std::string systemName;
    Tint tintColor = Tint::default_;
    bool operator==(const SystemImageConfiguration&) const = default;
  };

  // What the screen asks the app to present: a document picker.
  struct DocumentPickerRequest {
    std::function<void(const std::vector<PFURL>& urls)> selectionHandler;
    std::function<void()> cancellationHandler;
    bool allowsMultipleSelection = false;
    std::optional<PFURL> directoryURL;
  };

  class InteractableFile;
  struct InteractionMetadata {
    std::shared_ptr<Action> action;
    std::shared_ptr<LVMLiveAgendaAsset> liveAsset;
    std::function<void(const std::vector<PFURL>& urls)> documentSelectionHandler;
    std::function<void()> documentCancellationHandler;
    std::function<void()> fileDeletionHandler;
  };
  struct Interaction {
    enum class Kind { editFile, showFileInFilescope, deleteFile };
    Kind kind;
    InteractionMetadata metadata;
  };

  // One row: a file of the action.
  class InteractableFile : public PFObject {
   public:
    using InteractHandler = std::function<void(const Interaction& interaction)>;

    InteractableFile(std::shared_ptr<Item> item, std::shared_ptr<Action> action,
                     std::shared_ptr<LVMLiveAgendaAsset> liveAsset, InteractHandler interactHandler);
    std::string className() const override { return "LVMAgendaFileManagerViewModel.InteractableFile"; }

    // "0+InteractableFile" and the live asset's identity.
    static std::string idFor(const LVMLiveAgendaAsset& liveAsset);
    const std::string& id() const { return id_; }
    std::string sectionID() const { return "0"; }
    // "No Title", for a file without a title (the views' placeholder).
    static const std::string& fallbackTitle();

    const std::string& title() const { return title_.value(); }
    pub::AnyPublisher<std::string, pub::Never> titlePublisher() const { return title_.publisher(); }
    const std::string& subtitle() const { return subtitle_.value(); }
    pub::AnyPublisher<std::string, pub::Never> subtitlePublisher() const { return subtitle_.publisher(); }
    const SystemImageConfiguration& systemImageConfig() const { return systemImageConfig_.value(); }
    pub::AnyPublisher<SystemImageConfiguration, pub::Never> systemImageConfigPublisher() const {
      return systemImageConfig_.publisher();
    }
    const std::vector<std::shared_ptr<LVMConcreteButtonViewModel>>& buttons() const { return buttons_.value(); }
    pub::AnyPublisher<std::vector<std::shared_ptr<LVMConcreteButtonViewModel>>, pub::Never> buttonsPublisher() const {
      return buttons_.publisher();
    }
    const std::vector<Interaction>& interactions() const { return interactions_; }
    const std::shared_ptr<Action>& action() const { return action_; }
    const std::shared_ptr<LVMLiveAgendaAsset>& liveAsset() const { return liveAsset_; }

    void update(std::shared_ptr<Action> action, std::shared_ptr<LVMLiveAgendaAsset> liveAsset);

   private:
    // From the state and date given: a publisher's sink is handed the new
    // value before the asset holds it.
    void configure(LVMLiveAgendaAsset::State state, const PFDate& dateModified);
    std::vector<Interaction> createInteractions();
    void documentPickerDidSelect(const std::vector<PFURL>& urls);
    void handleFileDeletion();

    std::weak_ptr<Item> item_;
    std::shared_ptr<Action> action_;
    std::shared_ptr<LVMLiveAgendaAsset> liveAsset_;
    InteractHandler interactHandler_;
    std::string id_;
    std::vector<pub::AnyCancellable> subscriptions_;
    pub::Published<std::string> title_{""};
    pub::Published<std::string> subtitle_{""};
    pub::Published<SystemImageConfiguration> systemImageConfig_{SystemImageConfiguration{}};
    pub::Published<std::vector<std::shared_ptr<LVMConcreteButtonViewModel>>> buttons_{{}};
    std::vector<Interaction> interactions_;
  };

  static std::shared_ptr<LVMAgendaFileManagerViewModel> make(std::shared_ptr<Item> item, std::shared_ptr<Action> action,
                                                             std::function<void()> dismissalHandler);
  std::string className() const override { return "LVMAgendaFileManagerViewModel"; }

  const std::vector<std::shared_ptr<InteractableFile>>& detailRows() const { return detailRows_.value(); }
  pub::AnyPublisher<std::vector<std::shared_ptr<InteractableFile>>, pub::Never> detailRowsPublisher() const {
    return detailRows_.publisher();
  }
  // No replay.
  pub::AnyPublisher<DocumentPickerRequest, pub::Never> displayDocumentPicker() const {
    return displayDocumentPickerSubject_.eraseToAnyPublisher();
  }
  // Titled "Files"; made on first read.
  const std::shared_ptr<LVMNewNavigationToolbarViewModel>& toolbarViewModel();
  const std::function<void()>& dismissalHandler() const { return dismissalHandler_; }
  const std::shared_ptr<Action>& action() const { return action_; }

 private:
  LVMAgendaFileManagerViewModel(std::shared_ptr<Item> item, std::shared_ptr<Action> action,
                                std::function<void()> dismissalHandler);
  void snapToCursor();
  void updateDetailRows(const std::shared_ptr<Action>& action);
  void interact(const Interaction& interaction);

  pub::Published<std::vector<std::shared_ptr<InteractableFile>>> detailRows_{{}};
  pub::PassthroughSubject<DocumentPickerRequest, pub::Never> displayDocumentPickerSubject_;
  std::vector<pub::AnyCancellable> cursorSubscriptions_;
  std::shared_ptr<LVMNewNavigationToolbarViewModel> toolbarViewModel_;
  std::shared_ptr<Item> cursor_;
  std::shared_ptr<Action> action_;
  std::function<void()> dismissalHandler_;
};
