#pragma once
// Test support for the application catalogue: a stand-in teacher daemon that
// serves MXKRemoteDeviceRequest by handing the wrapped request to the
// performer registered for the device (recording each forwarded fetch and
// how many were in flight at once), scripted devices that answer
// fetch-applications requests from a list of apps, and a request performer
// over an in-process task connection, so requests and results cross the
// wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplicationClassMember.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTTaskSession.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKDevicePropertyNotificationSubscriptionRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

namespace mxk_apps_test {

// Setup happens once per process, while many tests call this, so later calls do nothing.
inline void setUpLibrary() {
  if (!MXK::isSetUp()) MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
}

// Whether the stand-in serves a subscription to device property changes. A
// change of this computer's apps made before the subscription's answer has
// run is told to nobody, so a test waits for it before changing them.
inline bool standInServesPropertySubscription(const LSKLearnerdStandIn& standIn) {
  // Both checks are needed. The count shows that an answer to a subscription has run; the search
  // below shows that a session still holds such an operation, which a past answer alone would not
  // prove.
  if (standIn.answeredRequestCount("LSKDevicePropertyNotificationSubscriptionRequest") == 0) return false;
  for (const auto& session : standIn.server()->clientSessions())
    for (const auto& operation : session->operations())
      if (operation && dynamic_cast<const LSKDevicePropertyNotificationSubscriptionRequest*>(operation->request().get()))
        return true;
  return false;
}

// A small opaque square as PNG.
inline PFData iconPNG(std::uint8_t shade = 0x80, std::size_t side = 16) {
  // Rows may be wider than 4 * side bytes, so pixels are addressed by this stride: the pixel at x
  // 2, y 1 starts at row + 8.
  const std::size_t row = MXKCGImageUtilities::bytesPerRowForWidth(side);
  std::vector<std::uint8_t> pixels(row * side, 0);
  for (std::size_t y = 0; y < side; ++y)
    for (std::size_t x = 0; x < side; ++x) {
      std::uint8_t* p = pixels.data() + y * row + 4 * x;
      p[0] = shade;
      p[1] = 0x40;
      p[2] = 0x20;
      // The alpha byte at its full value makes the square opaque.
      p[3] = 0xFF;
    }
  auto image = std::make_shared<PFImage>(side, side, row, std::move(pixels), PFColorSpace::sRGB());
  return *MXKCGImageUtilities::PNGRepresentationForCGImage(image);
}

// Operations for requests, over a task connection to `server`.
class InProcessPerformer : public PFObject, public LSKRequestPerformingProtocol {
 public:
  // Makes two joined transport ends, gives one to the server and the other to a new client, then
  // runs the main loop until the client is connected. The server's end is attached first, so it is
  // there when the client connects. Callers can send as soon as this returns.
  static std::shared_ptr<InProcessPerformer> connectedTo(const std::shared_ptr<LSKLearnerdStandIn>& server) {
    auto performer = std::make_shared<InProcessPerformer>();
    std::shared_ptr<KXTInProcessTransport> mine, theirs;
    KXTInProcessTransport::makePair(&mine, &theirs);
    server->connectWithClientTransport(theirs);
    performer->client = std::make_shared<KXTTaskClient>();
    performer->client->connectWithTransport(mine);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return performer->client->isConnected(); }));
    return performer;
  }
  // This prepares the operation but does not start it; the caller adds it to a queue, as the
  // daemon's handler below does.
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    return client->prepareTaskOperationForRequest(request);
  }
  std::shared_ptr<KXTTaskClient> client;
};

// A device answering fetch-applications requests from its apps; an app
// without icon data answers without it, one in `withheld` not at all.
struct ScriptedApp {
  // Passing nullopt as the version leaves it unset in the answer, and icon false leaves out the
  // icon data.
  ScriptedApp(std::string identifier, std::string appName, std::optional<std::string> appVersion, bool icon = true)
      : bundleIdentifier(std::move(identifier)), name(std::move(appName)), version(std::move(appVersion)), withIcon(icon) {}
  std::string bundleIdentifier;
  std::string name;
  std::optional<std::string> version;
  bool withIcon = true;
};

class ScriptedAppDevice {
 public:
  ScriptedAppDevice() : server(std::make_shared<LSKLearnerdStandIn>()) {
    server->setHandlerForRequestClassName("LSKFetchApplicationsRequest", [this](const auto& operation) {
      auto* request = dynamic_cast<const LSKFetchApplicationsRequest*>(operation->request().get());
      // Recorded before the request is held or answered, so requests still waiting count too. A
      // request without a list of identifiers is recorded as an empty list.
      requests.push_back(request->bundleIdentifiers().value_or(std::vector<std::string>{}));
      if (holdsAnswers) return held.push_back(operation);
      answer(operation);
    });
    performer = InProcessPerformer::connectedTo(server);
  }
  // Looks at failure, apps and withheld when the answer is given and not when the request came, so
  // a test can change them while a request is held. A failure comes before any records.
  void answer(const std::shared_ptr<KXTTaskOperation>& operation) {
    if (failure) return operation->endOperationWithError(failure);
    auto* request = dynamic_cast<const LSKFetchApplicationsRequest*>(operation->request().get());
    LSKFetchApplicationsResultObject::ApplicationsByIdentifier records;
    for (const auto& identifier : request->bundleIdentifiers().value_or(std::vector<std::string>{})) {
      auto app = std::find_if(apps.begin(), apps.end(), [&](const auto& a) { return a.bundleIdentifier == identifier; });
      // An app that is unknown or withheld is left out of the result without an error. Asked for
      // notes and maps with maps withheld, the device answers successfully with notes alone.
      if (app == apps.end() || withheld.contains(identifier)) continue;
      auto record = std::make_shared<LSKApplication>();
      record->setBundleIdentifier(app->bundleIdentifier);
      record->setName(app->name);
      record->setShortVersionString(app->version);
      if (app->withIcon) record->setIconData(iconPNG());
      records[identifier] = record;
    }
    // Added last, so an extra record replaces a normal one with the same key.
    for (const auto& [key, record] : extraRecords) records[key] = record;
    auto result = std::make_shared<LSKFetchApplicationsResultObject>();
    result->setApplicationsByIdentifier(std::move(records));
    operation->endOperationWithResultObject(result);
  }
  // Answers the oldest held request and leaves the others waiting; with none held it does nothing.
  // The request leaves the list before it is answered. Clearing holdsAnswers does not release what
  // is already held.
  void releaseOne() {
    if (held.empty()) return;
    auto operation = held.front();
    held.erase(held.begin());
    answer(operation);
  }

  std::vector<ScriptedApp> apps;
  std::set<std::string> withheld;
  // Answered beside what was asked for.
  std::map<std::string, std::shared_ptr<LSKApplication>> extraRecords;
  // While set, this error ends every request that is answered, whatever apps holds.
  PFErrorRef failure;
  bool holdsAnswers = false;
  std::vector<std::shared_ptr<KXTTaskOperation>> held;
  std::vector<std::vector<std::string>> requests;
  std::shared_ptr<LSKLearnerdStandIn> server;
  std::shared_ptr<InProcessPerformer> performer;
};

// The teacher daemon as far as device requests go.
class StandInTeacherDaemon {
 public:
  StandInTeacherDaemon() : server(std::make_shared<LSKLearnerdStandIn>()) {
    server->setHandlerForRequestClassName("MXKRemoteDeviceRequest", [this](const std::shared_ptr<KXTTaskOperation>& operation) {
      auto request = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(operation->request());
      // A request without a device identifier is looked up under the empty string. A device
      // without a route, or a wrapper with nothing inside, gets a missing-item error and appears
      // in none of the counts below.
      auto route = devices.find(request->deviceIdentifier().value_or(""));
      if (route == devices.end() || !request->remoteRequest())
        return operation->endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem));
      auto remote = route->second->operationForRequest(request->remoteRequest());
      // Counted before the operation is queued and taken back when it finishes, so two requests
      // forwarded before either ends bring maximumInFlight to 2.
      ++inFlight;
      maximumInFlight = std::max(maximumInFlight, inFlight);
      forwarded.push_back(request->deviceIdentifier().value_or(""));
      // Other kinds of request enter forwarded but not this list, so the two can differ in length
      // and an index into one need not fit the other.
      if (auto fetch = std::dynamic_pointer_cast<LSKFetchApplicationsRequest>(request->remoteRequest()))
        forwardedFetches.push_back(fetch->bundleIdentifiers().value_or(std::vector<std::string>{}));
      // The handler is attached before the operation is queued below, so a quick finish cannot be
      // missed. It captures the outer operation, which keeps that alive until it can be ended.
      remote->addTargetSelectorForOperationEvents(
          nullptr,
          [this, operation](const std::shared_ptr<KXTOperation>& done) {
            // Lowered before the error check, so a failed request frees its place as well.
            --inFlight;
            if (done->error()) return operation->endOperationWithError(done->error());
            operation->endOperationWithResultObject(done->resultObject());
          },
          KXTOperationEventFinished);
      // Forwarding begins here; until now the operation was only prepared.
      KXTOperationQueue::lsk_backgroundQueue()->addOperation(remote);
    });
    proxy = InProcessPerformer::connectedTo(server);
  }

  // Keyed by device identifier. A test adds entries before requests for that device arrive.
  std::map<std::string, std::shared_ptr<LSKRequestPerformingProtocol>> devices;
  std::vector<std::string> forwarded;
  // The bundle identifiers of each forwarded fetch, in order.
  std::vector<std::vector<std::string>> forwardedFetches;
  int inFlight = 0;
  // The highest value inFlight has reached; it does not fall when requests finish.
  int maximumInFlight = 0;
  std::shared_ptr<LSKLearnerdStandIn> server;
  std::shared_ptr<InProcessPerformer> proxy;
};

// A class member whose fields the test sets.
class FakeMember : public MXKApplicationClassMember {
 public:
  // Writing this field directly informs nobody; setOnline also calls the observers.
  bool online = true;
  std::string device;
  std::optional<PFLocale> deviceLocale = PFLocale("en_US");
  std::uint64_t devicePlatform = 1;
  MXKApplicationVersionsByBundleIdentifier versions;

  bool isOnline() const override { return online; }
  std::optional<std::string> deviceIdentifier() const override { return device; }
  std::optional<PFLocale> locale() const override { return deviceLocale; }
  std::uint64_t platform() const override { return devicePlatform; }
  MXKApplicationVersionsByBundleIdentifier installedApplicationVersionByBundleIdentifier() const override {
    return versions;
  }
  PFCancelableRef addOnlineObserver(std::function<void()> handler) override {
    // Numbers are not reused, so cancelling one registration cannot remove a later one. The handle
    // refers to this member, which must still exist when the handle is cancelled.
    auto id = ++nextObserver_;
    observers_[id] = std::move(handler);
    return std::make_shared<PFBlockCancelable>([this, id] { observers_.erase(id); });
  }
  void setOnline(bool value) {
    online = value;
    // A copy is walked because a handler may add or cancel observers, which would upset a loop
    // over the map itself. An observer cancelled during the round may still be called once.
    // Handlers run even when the value is unchanged.
    auto observers = observers_;
    for (auto& [id, handler] : observers) handler();
  }
  // Lets a test see that observers were cancelled and not merely silent.
  std::size_t observerCount() const { return observers_.size(); }

 private:
  int nextObserver_ = 0;
  std::map<int, std::function<void()>> observers_;
};

class FakeMembersProvider : public MXKApplicationClassMemberProviding {
 public:
  // Assigning this directly sets up the first members without a notification; setMembers is for
  // changes that should be noticed.
  std::vector<MXKApplicationClassMemberRef> members;
  std::vector<MXKApplicationClassMemberRef> classMembers() const override { return members; }
  // There is room for one observer: a second registration replaces the first, and cancelling
  // either handle clears whichever handler is set.
  PFCancelableRef addClassMembersObserver(std::function<void()> handler) override {
    handler_ = std::move(handler);
    return std::make_shared<PFBlockCancelable>([this] { handler_ = nullptr; });
  }
  void setMembers(std::vector<MXKApplicationClassMemberRef> value) {
    // Stored before the handler runs, so a handler that calls classMembers sees the new list.
    members = std::move(value);
    if (handler_) handler_();
  }

 private:
  std::function<void()> handler_;
};

// Turns pairs of identifier and version text into the map a member reports. If an identifier is
// repeated, its last version stays.
inline MXKApplicationVersionsByBundleIdentifier versionsOf(
    const std::vector<std::pair<std::string, std::string>>& entries) {
  MXKApplicationVersionsByBundleIdentifier versions;
  for (const auto& [bundleIdentifier, version] : entries)
    versions[bundleIdentifier] = MXKApplicationVersion::applicationVersionForShortBundleVersion(version);
  return versions;
}

}  // namespace mxk_apps_test
