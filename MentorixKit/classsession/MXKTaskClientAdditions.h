#pragma once
// The user info every teacher-side task client presents to a student device
// in its hello. Each call merges its entries into the client's user info,
// replacing entries of the same key; a call given nothing adds nothing.

#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTransport.h"

// The marker of a client that invites the device into a course (a boolean).
inline constexpr const char* MXKTaskClientInvitingUserInfoKey = "isInviting";
// The marker of a client the teacher has not authenticated (the string "YES").
inline constexpr const char* MXKTaskClientUntrustedIndicatorValue = "YES";
// The teacher app's short version, which the devices are told.
inline constexpr const char* MXKLessonaryAppShortVersionString = "1.0";

// This computer's platform (a number), the app's version and this computer's
// system version.
void mxk_appendUserInfoWithPlatformAndAppVersion(KXTTaskClient& client);
// Whether the connection may carry file transfers: disallowed unless the
// transport is on the local network (a KXTRemoteTransport).
void mxk_appendUserInfoWithCapabilitiesBasedOnTransport(KXTTaskClient& client, const KXTTransportRef& transport);
void mxk_appendUserInfoWithMentorixIdentifier(KXTTaskClient& client, const std::optional<std::string>& identifier);
void mxk_appendUserInfoWithSessionToken(KXTTaskClient& client, const std::optional<std::string>& token);
// The identifier's text form.
void mxk_appendUserInfoWithSessionIdentifier(KXTTaskClient& client, const FWFControlSessionIdentifierRef& identifier);
void mxk_appendUntrustedIndicator(KXTTaskClient& client);
void mxk_appendInvitingIndicator(KXTTaskClient& client);
