/*
 * Stores a window kind under a fresh identifier, gives the app an activity naming it, and
 * exchanges that activity for the kind later. Each entry leaves the table either by being taken or
 * by its timer, and whichever comes second finds nothing. The table has no lock, so its users must
 * stay on the main thread.
 */
#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"

#include <map>
#include <string>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowPrimitives.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFUserActivity.h"

namespace {

struct EscrowedWindowContent {
  // The timer is kept beside the kind so that taking the entry can cancel it.
  LVMWindowKind kind;
  PFCancelableRef expiry;
};

// Never destroyed: the kinds hold view models whose destructors must not run
// after the rest of the process has gone at exit.
std::map<std::string, EscrowedWindowContent>& escrowedWindowContents() {
  static auto* table = new std::map<std::string, EscrowedWindowContent>();
  return *table;
}

}  // namespace

std::shared_ptr<PFUserActivity> lvm_forWindowKind(LVMWindowKind kind) {
  PF_ASSERT_MAIN_THREAD();
  const std::string identifier = PFUUID::UUID().UUIDString();
  // The timer captures the identifier alone, so it does not keep the view models alive once the
  // kind is taken. It is scheduled before the entry exists, which works because the main loop
  // cannot fire it until this function has returned.
  auto expiry = PFRunLoop::main().scheduleTimer(kWindowKindEscrowLifetime, [identifier] {
    // Moved out first: the kind's destructors may hand off another window.
    auto& table = escrowedWindowContents();
    auto it = table.find(identifier);
    if (it == table.end()) return;
    auto expired = std::move(it->second);
    table.erase(it);
  });
  escrowedWindowContents().insert_or_assign(identifier, EscrowedWindowContent{std::move(kind), std::move(expiry)});
  auto activity = std::make_shared<PFUserActivity>(LVMWindowActivityType);
  activity->setUserInfo({{LVMWindowActivityEscrowIdentifierKey, PFValue(identifier)}});
  return activity;
}

std::optional<LVMWindowKind> lvm_windowKind(const PFUserActivity& activity) {
  PF_ASSERT_MAIN_THREAD();
  // Checked before the table is touched, so an activity of another type leaves the entry in place
  // even if it carries the same identifier.
  if (activity.activityType() != LVMWindowActivityType) return std::nullopt;
  auto entry = activity.userInfo().find(LVMWindowActivityEscrowIdentifierKey);
  if (entry == activity.userInfo().end() || !entry->second.stringValue()) return std::nullopt;
  auto& table = escrowedWindowContents();
  auto it = table.find(*entry->second.stringValue());
  if (it == table.end()) return std::nullopt;
  auto content = std::move(it->second);
  table.erase(it);
  if (content.expiry) content.expiry->cancel();
  // A member of a local is not moved implicitly on return; without std::move the kind's shared
  // pointers would be copied.
  return std::move(content.kind);
}

void lvm_openWindowForKind(LVMWindowKind kind, LVMWindowOpenBehavior behavior) {
  // The kind is already in the table when the app receives the activity, so the app may configure
  // the window within this very call.
  LVM::P()->windowPrimitives()->openWindowForBehavior(lvm_forWindowKind(std::move(kind)), behavior);
}

std::size_t lvm_escrowedWindowKindCount() { return escrowedWindowContents().size(); }
