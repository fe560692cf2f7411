#pragma once
// Keeps one student roster picker ready for a running class, its first page
// already asked for, hiding the class's members: a new one whenever the
// members or the class's active state change, and right after each one is
// handed out, so no picker is handed out twice. Main thread.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class LVMConcreteUserDirectoryViewModel;
class MXKClassSessionController;

class LVMAddStudentsViewModelProvider : public PFObject {
 public:
  // What the prepared picker was made for.
  struct Descriptor {
    std::set<std::string> studentIdentifiers;
    bool active = false;
    bool operator==(const Descriptor&) const = default;
  };

  static std::shared_ptr<LVMAddStudentsViewModelProvider> make(std::shared_ptr<MXKClassSessionController> controller,
                                                               std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy);
  LVMAddStudentsViewModelProvider(std::shared_ptr<MXKClassSessionController> controller,
                                  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy);  // use make()
  ~LVMAddStudentsViewModelProvider() override;

  // The prepared picker, handed out once; the next is prepared at once.
  std::shared_ptr<LVMConcreteUserDirectoryViewModel> viewModel();

  const std::shared_ptr<LVMConcreteUserDirectoryViewModel>& cachedViewModel() const { return cachedViewModel_; }

 private:
  void updateCachedViewModel();

  std::shared_ptr<MXKClassSessionController> classSessionController_;
  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  std::optional<Descriptor> cachedViewModelDescriptor_;
  std::shared_ptr<LVMConcreteUserDirectoryViewModel> cachedViewModel_;
  std::vector<PFCancelableRef> observations_;
};
