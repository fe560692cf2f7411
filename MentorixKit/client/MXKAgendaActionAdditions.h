#pragma once
// How an agenda action runs in an open class: the teacher action item that
// performs it on the members it is aimed at, and, for the kinds that open
// something (open app, navigate), the plain request that the teacher's own
// computer can perform too (through mxk_takeMeThereTooRequest).
//
// Most kinds act on the ready members only (online and not authorizing, in
// the given order), or on every given member when none is ready: a class
// whose devices are all offline still gets its requests queued per member.
// Connect and share take every given member. Each member gets its own
// request object; a request that would lock a member into an app the member
// cannot be locked into goes out without the lock and carries the reason as
// its custom error (a warning the progress sheet shows for that member).
//
// Both answers come through a completion, once, on a later turn of the main
// loop: a navigate action into an app waits (at most
// MXKAgendaActivitySerializationTimeout seconds, on the timer primitives)
// for the app's activity to be serialised, and keeps the main loop running
// meanwhile. After the time-out the request goes out without the activity;
// a serialisation that answers later is dropped and never touches a request
// that is already being sent. Nothing comes back for the kinds that have no
// item (screen casting, unknown kinds), for a navigate action whose activity
// could not be serialised, and for a share action with nothing to share or
// no sharing operation. Main thread.

#include <functional>
#include <memory>

#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "MentorixKit/client/MXKActionItem.h"
#include "MentorixKit/client/MXKAgendaActionItemRequirements.h"
#include "platform/kestrix/KXTTaskRequest.h"

inline constexpr double MXKAgendaActivitySerializationTimeout = 1.0;

using MXKAgendaActionItemCompletion = std::function<void(std::shared_ptr<MXKActionItem> item)>;
using MXKAgendaActionRequestCompletion = std::function<void(std::shared_ptr<KXTTaskRequest> request)>;

// The action item of the action for the requirements' members, or nothing.
void mxk_actionItemFor(const MXKAgendaAction& action, const MXKAgendaActionItemRequirements& requirements,
                       MXKAgendaActionItemCompletion completion);
// The request of an open-app (handling notifications) or navigate action,
// with no member-specific adjustment; nothing for the other kinds.
void mxk_request(const MXKAgendaAction& action, MXKAgendaActionRequestCompletion completion);
