/*
 * Fills in the user info of a task client, one small dictionary at a time. The public functions
 * differ in the entries they build and in when they leave the client alone, and they share one
 * helper that lays the entries over what the client already holds. Nothing is kept here between
 * calls, so the client itself is the only state.
 */
#include "MentorixKit/classsession/MXKTaskClientAdditions.h"

#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/core/values/MXKLSKDeviceAdditions.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/lessonarykit/transport/LSKTaskUserInfoKeys.h"

namespace {
// Reads the client's info, changes a copy and hands the whole copy back, so entries from earlier
// calls survive. Two overlapping calls on one client could lose entries, so they have to run one
// after the other.
void merge(KXTTaskClient& client, PFValue::Dictionary entries) {
  PFValue::Dictionary info = client.userInfo();
  for (auto& [key, value] : entries) info[key] = std::move(value);
  client.setUserInfo(std::move(info));
}
}  // namespace

void mxk_appendUserInfoWithPlatformAndAppVersion(KXTTaskClient& client) {
  merge(client, {{LSKTaskClientMentorixPlatformUserInfoKey, PFValue(static_cast<std::int64_t>(MXKCurrentPlatform()))},
                 {LSKTaskClientMentorixLessonaryAppVersionUserInfoKey, PFValue(MXKLessonaryAppShortVersionString)},
                 {LSKTaskClientMentorixOSVersionUserInfoKey, PFValue(mxk_currentDeviceVersion())}});
}

void mxk_appendUserInfoWithCapabilitiesBasedOnTransport(KXTTaskClient& client, const KXTTransportRef& transport) {
  // The decision rests on the transport's runtime type alone. A KXTRemoteTransport gives local =
  // true and stores false under the "disallows" key; another type, or a null transport, stores
  // true.
  const bool local = std::dynamic_pointer_cast<KXTRemoteTransport>(transport) != nullptr;
  merge(client, {{LSKTaskClientMentorixDisallowsLessonarySendletOverLocalNetworkKey, PFValue(!local)}});
}

void mxk_appendUserInfoWithMentorixIdentifier(KXTTaskClient& client, const std::optional<std::string>& identifier) {
  // Only an absent identifier is skipped; a present but empty string is still written.
  if (identifier) merge(client, {{LSKTaskClientMentorixIdentifierUserInfoKey, PFValue(*identifier)}});
}

void mxk_appendUserInfoWithSessionToken(KXTTaskClient& client, const std::optional<std::string>& token) {
  if (token) merge(client, {{LSKTaskClientSessionTokenUserInfoKey, PFValue(*token)}});
}

void mxk_appendUserInfoWithSessionIdentifier(KXTTaskClient& client, const FWFControlSessionIdentifierRef& identifier) {
  if (identifier) merge(client, {{LSKTaskClientSessionIdentifierUserInfoKey, PFValue(identifier->stringValue())}});
}

void mxk_appendUntrustedIndicator(KXTTaskClient& client) {
  merge(client, {{LSKTaskClientUntrustedKey, PFValue(MXKTaskClientUntrustedIndicatorValue)}});
}

void mxk_appendInvitingIndicator(KXTTaskClient& client) {
  merge(client, {{MXKTaskClientInvitingUserInfoKey, PFValue(true)}});
}
