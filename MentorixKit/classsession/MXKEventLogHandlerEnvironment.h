#pragma once
// How the event-log request handlers reach the daemon's class session hub.
// The daemon, a module above this one, owns the hub and installs how to
// reach it at static initialisation; reaching it before anything was
// installed is a programming error.

#include <functional>
#include <memory>

class MXKLessonaryManager;

void mxk_installEventLogHandlerLessonaryManager(std::function<std::shared_ptr<MXKLessonaryManager>()> provider);
MXKLessonaryManager& mxk_eventLogHandlerLessonaryManager();
