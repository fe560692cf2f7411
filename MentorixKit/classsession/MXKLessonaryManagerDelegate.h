#pragma once
// What the class session tells the object that turns its changes into
// notifications to the apps. Main thread.

class MXKLessonaryManager;

class MXKLessonaryManagerDelegate {
 public:
  virtual ~MXKLessonaryManagerDelegate() = default;
  virtual void lessonaryManagerActiveCourseIdentifierDidChange(MXKLessonaryManager&) {}
  virtual void lessonaryManagerDidUpdateCourses(MXKLessonaryManager&) {}
  virtual void lessonaryManagerDidUpdateGroups(MXKLessonaryManager&) {}
  virtual void lessonaryManagerDidUpdateStudents(MXKLessonaryManager&) {}
  virtual void lessonaryManagerDidUpdateAuxiliaryInfo(MXKLessonaryManager&) {}
};
