#include "platform/foundation/PFUndoManager.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

struct Action {
  const void* target;
  PFUndoManager::Block block;
};

struct Group {
  std::vector<Action> actions;
  std::string name;
};

enum class State { Normal, Undoing, Redoing };

}  // namespace

struct PFUndoManager::Impl : std::enable_shared_from_this<PFUndoManager::Impl> {
  std::deque<Group> undoStack, redoStack;  // the top is the back
  // Open groups, outermost first. During undo and redo the outermost one
  // records the group for the other stack.
  std::vector<Group> open;
  bool autoGroupOpen = false;  // open[0] is the event's automatic group
  std::uint64_t autoGroupId = 0;
  bool groupsByEvent = true;
  State state = State::Normal;
  int disabled = 0;
  std::size_t levels = 0;

  void trim(std::deque<Group>& stack) const {
    while (levels > 0 && stack.size() > levels) stack.pop_front();
  }

  void commit(Group group, std::deque<Group>& stack) {
    if (group.actions.empty()) return;
    stack.push_back(std::move(group));
    trim(stack);
  }

  void end() {
    Group g = std::move(open.back());
    open.pop_back();
    if (!open.empty()) {
      Group& parent = open.back();
      for (auto& a : g.actions) parent.actions.push_back(std::move(a));
      if (parent.name.empty()) parent.name = std::move(g.name);
      return;
    }
    autoGroupOpen = false;
    commit(std::move(g), undoStack);
  }

  void openAutomaticGroup() {
    open.push_back({});
    autoGroupOpen = true;
    std::uint64_t id = ++autoGroupId;
    std::weak_ptr<Impl> weak = weak_from_this();
    PFRunLoop::main().performBlock([weak, id] {
      auto self = weak.lock();
      if (self && self->autoGroupOpen && self->autoGroupId == id && self->open.size() == 1) self->end();
    });
  }

  bool automaticGroupHasActions() const {
    return state == State::Normal && autoGroupOpen && open.size() == 1 && !open[0].actions.empty();
  }

  void replay(std::deque<Group>& from, std::deque<Group>& to, State during) {
    PF_ASSERT(state == State::Normal, "%@ called while undoing or redoing",
              during == State::Undoing ? "undo" : "redo");
    if (autoGroupOpen && open.size() == 1) end();
    PF_ASSERT(open.empty(), "%@ was called with too many nested undo groups",
              during == State::Undoing ? "undo" : "redo");
    if (from.empty()) return;
    Group g = std::move(from.back());
    from.pop_back();
    state = during;
    open.push_back({{}, g.name});
    for (auto it = g.actions.rbegin(); it != g.actions.rend(); ++it) it->block();
    // Fold groups the blocks left open into the recorded one.
    while (open.size() > 1) end();
    Group recorded = std::move(open.back());
    open.clear();
    state = State::Normal;
    commit(std::move(recorded), to);
  }
};

PFUndoManager::PFUndoManager() : impl_(std::make_shared<Impl>()) {}
PFUndoManager::~PFUndoManager() = default;

void PFUndoManager::registerUndoWithTarget(const void* target, Block handler) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(handler);
  Impl& d = *impl_;
  if (d.disabled > 0) return;
  if (d.state == State::Normal) {
    d.redoStack.clear();
    if (d.open.empty()) {
      if (d.groupsByEvent) {
        d.openAutomaticGroup();
      } else {
        // Without event grouping a lone registration is a group of its own.
        d.commit({{{target, std::move(handler)}}, {}}, d.undoStack);
        return;
      }
    }
  }
  d.open.back().actions.push_back({target, std::move(handler)});
}

void PFUndoManager::beginUndoGrouping() {
  PF_ASSERT_MAIN_THREAD();
  impl_->open.push_back({});
}

void PFUndoManager::endUndoGrouping() {
  PF_ASSERT_MAIN_THREAD();
  Impl& d = *impl_;
  const std::size_t floor = d.state == State::Normal ? 0 : 1;  // the recording group is not the caller's
  PF_ASSERT(d.open.size() > floor, "endUndoGrouping called with no matching begin");
  d.end();
}

int PFUndoManager::groupingLevel() const { return static_cast<int>(impl_->open.size()); }
bool PFUndoManager::groupsByEvent() const { return impl_->groupsByEvent; }
void PFUndoManager::setGroupsByEvent(bool groups) { impl_->groupsByEvent = groups; }

void PFUndoManager::setActionName(const std::string& name) {
  Impl& d = *impl_;
  if (!d.open.empty()) d.open.back().name = name;
  else if (!d.undoStack.empty()) d.undoStack.back().name = name;
}

std::string PFUndoManager::undoActionName() const {
  const Impl& d = *impl_;
  if (d.automaticGroupHasActions()) return d.open[0].name;
  return d.undoStack.empty() ? "" : d.undoStack.back().name;
}

std::string PFUndoManager::redoActionName() const {
  return impl_->redoStack.empty() ? "" : impl_->redoStack.back().name;
}

bool PFUndoManager::canUndo() const { return !impl_->undoStack.empty() || impl_->automaticGroupHasActions(); }
bool PFUndoManager::canRedo() const { return !impl_->redoStack.empty(); }

void PFUndoManager::undo() {
  PF_ASSERT_MAIN_THREAD();
  auto keep = impl_;  // a block may destroy this manager's owner
  keep->replay(keep->undoStack, keep->redoStack, State::Undoing);
}

void PFUndoManager::redo() {
  PF_ASSERT_MAIN_THREAD();
  auto keep = impl_;
  keep->replay(keep->redoStack, keep->undoStack, State::Redoing);
}

bool PFUndoManager::isUndoing() const { return impl_->state == State::Undoing; }
bool PFUndoManager::isRedoing() const { return impl_->state == State::Redoing; }

void PFUndoManager::removeAllActions() {
  Impl& d = *impl_;
  d.undoStack.clear();
  d.redoStack.clear();
  for (auto& g : d.open) g.actions.clear();
}

void PFUndoManager::removeAllActionsWithTarget(const void* target) {
  Impl& d = *impl_;
  auto strip = [target](Group& g) {
    std::erase_if(g.actions, [target](const Action& a) { return a.target == target; });
  };
  for (auto* stack : {&d.undoStack, &d.redoStack}) {
    for (auto& g : *stack) strip(g);
    std::erase_if(*stack, [](const Group& g) { return g.actions.empty(); });
  }
  for (auto& g : d.open) strip(g);
}

std::size_t PFUndoManager::levelsOfUndo() const { return impl_->levels; }
void PFUndoManager::setLevelsOfUndo(std::size_t levels) {
  impl_->levels = levels;
  impl_->trim(impl_->undoStack);
  impl_->trim(impl_->redoStack);
}

void PFUndoManager::disableUndoRegistration() { ++impl_->disabled; }
void PFUndoManager::enableUndoRegistration() {
  PF_ASSERT(impl_->disabled > 0, "enableUndoRegistration called without a matching disable");
  --impl_->disabled;
}
bool PFUndoManager::isUndoRegistrationEnabled() const { return impl_->disabled == 0; }
