#pragma once
// What the class-session screen needs of casting, in one place:
// - the stop command: ends a student's casting with the set-route request
//   without a route, through the class's request performer;
// - the cast command: the progress sheet of a casting action (any action
//   whose operation is an LVMBeamcastOperation), with the app as the code
//   delegate; nothing for another action, which takes the ordinary sheet;
// - the routes menus of the students (one provider per class-session screen).
// Main thread.

#include <memory>

#include "LessonaryViewModelKit/session/casting/LVMBeamcastActionViewModel.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteViewModels.h"
#include "LessonaryViewModelKit/session/progress/LVMActionProgressMaking.h"

class KXTRemoteTaskOperation;

// Sends the stop to `member`'s device and returns its operation (enqueued).
std::shared_ptr<KXTRemoteTaskOperation> lvm_stopBeamcastingClassMember(MXKRequestPerformingProtocol& performer,
                                                                       const MXKClassMember& member);

// The casting sheet of the request's action (started), or nothing when its
// operation is not a cast: the class window's progress maker.
std::shared_ptr<LVMConcreteActionProgressViewModel> lvm_beamcastProgressViewModelForOperation(
    const LVMActionProgressRequest& request);
