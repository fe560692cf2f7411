// The bodies of the handlers that follow the agenda library for a client:
// the descriptor stream and the cloud-migration availability (one header
// each).
#include "MentorixKit/agenda_model/MXKAvailableAgendasForMigrationUserInfo.h"
#include "MentorixKit/agenda_store/MXKObserveAgendaDescriptorsOperation.h"
#include "MentorixKit/agenda_store/MXKObserveAgendaMigrationAvailabilityOperation.h"
#include "MentorixKit/core/observation/MXKCancellableAdditions.h"
#include "MentorixKit/core/observation/MXKDeltaPublisher.h"

namespace {

// A descriptor as the delta publisher compares it: by identifier, and by
// the descriptors' own equality.
struct MXKIdentifiedAgendaDescriptor {
  // Must not be null, because id() reads through it; the code that wraps a snapshot drops null
  // entries first.
  MXKAgendaDescriptorRef descriptor;
  std::string id() const { return descriptor->identifier(); }
  bool operator==(const MXKIdentifiedAgendaDescriptor& other) const {
    // A freshly built descriptor that equals the previous one therefore counts as unchanged, even
    // though the two pointers differ.
    return PFObjectsEqual(descriptor, other.descriptor);
  }
};
using MXKIdentifiedAgendaDescriptors = std::vector<MXKIdentifiedAgendaDescriptor>;

// Takes the descriptors out of their wrappers again, in the same order, because the delta sent to
// the client holds plain descriptor references.
std::vector<MXKAgendaDescriptorRef> observedAgendaDescriptors(const std::vector<MXKIdentifiedAgendaDescriptor>& wrapped) {
  std::vector<MXKAgendaDescriptorRef> out;
  out.reserve(wrapped.size());
  for (const auto& element : wrapped) out.push_back(element.descriptor);
  return out;
}

}  // namespace

// Turns the store's successive descriptor lists into notifications: each list is wrapped, the
// delta publisher compares it with the one before, and updateWith posts the difference.
void MXKObserveAgendaDescriptorsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  if (!acceptedRequest<MXKObserveAgendaDescriptorsRequest>(request)) return;
  auto store = agendaStore();
  // This token is kept in the same vector as the sink's, so both are cancelled together when the
  // operation finishes.
  subscriptions_.push_back(store->subscribeToDescriptorUpdates());
  auto snapshots = store->descriptorsPublisher().compactMap(
      [](const MXKAgendaStore::Descriptors& descriptors) -> std::optional<MXKIdentifiedAgendaDescriptors> {
        // A list that is not set yet is skipped rather than treated as empty; otherwise the client
        // would first be told of an empty library.
        if (!descriptors) return std::nullopt;
        MXKIdentifiedAgendaDescriptors wrapped;
        wrapped.reserve(descriptors->size());
        for (const auto& descriptor : *descriptors)
          if (descriptor) wrapped.push_back({descriptor});
        return wrapped;
      });
  // The operation holds the subscription and the subscription holds this closure, so a strong
  // reference here would form a cycle and keep the operation alive.
  std::weak_ptr<MXKObserveAgendaDescriptorsOperation> weak = sharedAs<MXKObserveAgendaDescriptorsOperation>();
  // For example, when a list of A and B is followed by one of a changed B and C, the additions
  // hold C, the updates B, and the subtractions name A.
  subscriptions_.push_back(Publishers::MXKDeltaPublisher<decltype(snapshots)>(snapshots).sink(
      [weak](const mxk_detail::Delta<MXKIdentifiedAgendaDescriptor>& delta) {
        auto operation = weak.lock();
        if (!operation) return;
        operation->updateWith(MXKAgendaDescriptorsDelta(observedAgendaDescriptors(delta.additions),
                                                        observedAgendaDescriptors(delta.updates), delta.subtractions));
      }));
}

void MXKObserveAgendaDescriptorsOperation::updateWith(const MXKAgendaDescriptorsDelta& delta) {
  if (!isExecuting()) return;
  // The first delta is posted even when empty, which tells the client that the library has been
  // read and holds nothing. After that, empty deltas are dropped.
  if (didPublishInitialDelta_ && delta.isEmpty()) return;
  postNotificationWithName(MXKObserveAgendaDescriptorsNotificationName, delta.dictionaryValue());
  didPublishInitialDelta_ = true;
}

void MXKObserveAgendaDescriptorsOperation::operationWillFinish() {
  MXKAgendaTaskOperation::operationWillFinish();
  // The tokens belong to the main thread's store; an end elsewhere (a
  // session that goes away) hands them there.
  if (PFIsMainThread()) return mxk_cancelAll(subscriptions_);
  // The block holds a strong reference, so the operation and its tokens last until the main thread
  // has cancelled them.
  PFDispatchMain([self = sharedAs<MXKObserveAgendaDescriptorsOperation>()] { mxk_cancelAll(self->subscriptions_); });
}

// Posts one of two notifications for each change of the store's migration status; the weak
// reference avoids the same ownership cycle as in the descriptor stream.
void MXKObserveAgendaMigrationAvailabilityOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  if (!acceptedRequest<MXKObserveAgendaMigrationAvailabilityRequest>(request)) return;
  std::weak_ptr<MXKObserveAgendaMigrationAvailabilityOperation> weak =
      sharedAs<MXKObserveAgendaMigrationAvailabilityOperation>();
  // Because of removeDuplicates, a status equal to the one before it posts nothing.
  subscriptions_.push_back(agendaStore()->cloudMigrationStatusPublisher().removeDuplicates().sink(
      [weak](const MXKAgendaStore::CloudMigrationStatus& status) {
        auto operation = weak.lock();
        if (!operation || !operation->isExecuting()) return;
        // Every kind other than available is reported as unavailable, without user info; the
        // status's descriptors are read only in the available case.
        if (status.kind != MXKAgendaStore::CloudMigrationStatus::Kind::available)
          return operation->postNotificationWithName(MXKAgendaMigrationUnavailableNotificationName);
        MXKAvailableAgendasForMigrationUserInfo userInfo(status.descriptors);
        operation->postNotificationWithName(MXKAgendaMigrationAvailableNotificationName, userInfo.dictionaryValue());
      }));
}

// Cancels on the main thread, as the descriptor stream does.
void MXKObserveAgendaMigrationAvailabilityOperation::operationWillFinish() {
  MXKAgendaTaskOperation::operationWillFinish();
  if (PFIsMainThread()) return mxk_cancelAll(subscriptions_);
  PFDispatchMain(
      [self = sharedAs<MXKObserveAgendaMigrationAvailabilityOperation>()] { mxk_cancelAll(self->subscriptions_); });
}
