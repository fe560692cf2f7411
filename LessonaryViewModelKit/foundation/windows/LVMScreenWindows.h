#pragma once
// Finding the window that shows one student's screen in a class, so that
// whoever brings it forward before opening a new one (the class's hub, the
// shell's window queries) looks the same way. A window without a kind (not
// yet configured) matches nothing. Main thread.

#include <memory>

class LVMWindow;
class LVMWindowPrimitives;
class MXKClassMember;
class MXKCourse;

// The first window showing that student's screen in that course (courses
// compared by identifier; two without one are the same course).
std::shared_ptr<LVMWindow> lvm_firstScreenWindow(LVMWindowPrimitives& primitives, const MXKClassMember& member,
                                                 const MXKCourse& course);
