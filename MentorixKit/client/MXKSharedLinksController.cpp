#include "MentorixKit/client/MXKSharedLinksController.h"

#include <map>
#include <set>

#include "MentorixKit/apps_sharing/MXKFetchSharedLinksResultObject.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKControllerFetching.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"

namespace {
// The identifiers of a shared-link notification: a list or a set of UUIDs
// (or their text forms); anything else is skipped.
std::vector<PFUUID> linkIdentifiersOfNotification(const PFNotification& notification) {
  std::vector<PFUUID> identifiers;
  auto it = notification.userInfo.find(MXKSharedLinkIdentifiersUserInfoKey);
  if (it == notification.userInfo.end()) return identifiers;
  const PFValue::Array* members = it->second.arrayValue();
  if (!members && it->second.setValue()) members = &it->second.setValue()->members;
  if (!members) return identifiers;
  for (const auto& member : *members) {
    if (auto uuid = member.uuidValue()) {
      identifiers.push_back(*uuid);
    } else if (const auto* text = member.stringValue()) {
      if (auto parsed = PFUUID::fromString(*text)) identifiers.push_back(*parsed);
    }
  }
  return identifiers;
}
}  // namespace

std::shared_ptr<MXKSharedLinksController> MXKSharedLinksController::initWithDaemonProxyCourseIdentifier(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier) {
  auto controller = std::make_shared<MXKSharedLinksController>(std::move(daemonProxy), std::move(courseIdentifier));
  controller->start();
  return controller;
}

std::shared_ptr<MXKSharedLinksController> MXKSharedLinksController::initWithDaemonProxy(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  return initWithDaemonProxyCourseIdentifier(std::move(daemonProxy), nullptr);
}

MXKSharedLinksController::MXKSharedLinksController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                                                   FWFControlGroupIdentifierRef courseIdentifier)
    : MXKRemoteObjectController(std::move(daemonProxy)), courseIdentifier_(std::move(courseIdentifier)) {}

void MXKSharedLinksController::start() {
  auto weakSelf = weakAs<MXKSharedLinksController>();
  auto partialFetch = [weakSelf](const PFNotification& notification) {
    auto self = weakSelf.lock();
    if (!self) return;
    auto identifiers = linkIdentifiersOfNotification(notification);
    if (!identifiers.empty()) self->fetchLinks(std::move(identifiers));
  };
  auto& center = PFNotificationCenter::defaultCenter();
  observations_.push_back(center.addObserverForName(MXKDidAddSharedLinksNotificationName, daemonProxy(), nullptr, partialFetch));
  observations_.push_back(
      center.addObserverForName(MXKDidUpdateSharedLinksNotificationName, daemonProxy(), nullptr, partialFetch));
  observations_.push_back(center.addObserverForName(
      MXKDidDeleteSharedLinksNotificationName, daemonProxy(), nullptr, [weakSelf](const PFNotification& notification) {
        if (auto self = weakSelf.lock()) self->deleteLinks(linkIdentifiersOfNotification(notification));
      }));
  fetchLinks(std::nullopt);
}

void MXKSharedLinksController::fetchLinks(std::optional<std::vector<PFUUID>> identifiers) {
  PF_ASSERT_MAIN_THREAD();
  auto request = std::make_shared<MXKFetchSharedLinksRequest>();
  request->setCourseIdentifier(courseIdentifier_);
  const bool partial = identifiers.has_value();
  if (identifiers) request->setLinkIdentifiers(std::set<PFUUID>(identifiers->begin(), identifiers->end()));
  mxk_sendControllerRequest<MXKSharedLinksController>(
      *this, request, [partial](MXKSharedLinksController& self, const std::shared_ptr<KXTOperation>& operation) {
        self.fetchDidFinish(operation, partial);
      });
}

void MXKSharedLinksController::fetchDidFinish(const std::shared_ptr<KXTOperation>& operation, bool partial) {
  if (auto error = operation->error()) {
    mxk_lessonaryGeneral().info("%{public}@: Failed to fetch links: %{public}@", description(), error->verboseDescription());
    return;
  }
  auto result = std::dynamic_pointer_cast<MXKFetchSharedLinksResultObject>(operation->resultObject());
  std::map<PFUUID, MXKSharedLinkRef> current;
  for (const auto& link : links_)
    if (link->identifier()) current[*link->identifier()] = link;
  std::vector<MXKSharedLinkRef> links;
  // Items are equal by identifier: one lookup each, so merging a fetch costs
  // no more per item as the inbox grows.
  std::set<std::optional<PFUUID>> listed;
  auto contains = [&listed](const MXKSharedLink& link) { return listed.count(link.identifier()) > 0; };
  auto list = [&links, &listed](const MXKSharedLinkRef& link) {
    listed.insert(link->identifier());
    links.push_back(link);
  };
  if (result && result->links()) {
    for (const auto& fetched : *result->links()) {
      if (!fetched || contains(*fetched)) continue;
      auto it = fetched->identifier() ? current.find(*fetched->identifier()) : current.end();
      if (it != current.end()) {
        it->second->stealPropertiesFromSharedLink(*fetched);
        list(it->second);
      } else {
        list(fetched);
      }
    }
  }
  if (partial)
    for (const auto& link : links_)
      if (!contains(*link)) list(link);
  setLinks(std::move(links));
}

void MXKSharedLinksController::deleteLinks(const std::vector<PFUUID>& identifiers) {
  std::vector<MXKSharedLinkRef> kept;
  for (const auto& link : links_) {
    const bool deleted =
        link->identifier() && std::find(identifiers.begin(), identifiers.end(), *link->identifier()) != identifiers.end();
    if (!deleted) kept.push_back(link);
  }
  if (kept.size() != links_.size()) setLinks(std::move(kept));
}

void MXKSharedLinksController::setLinks(std::vector<MXKSharedLinkRef> links) {
  setValueAnnouncing("links", links_, std::move(links));
}

PFValue MXKSharedLinksController::valueForKey(std::string_view key) const {
  if (key == "links") return PFValue(static_cast<std::int64_t>(links_.size()));
  return PFObservable::valueForKey(key);
}
