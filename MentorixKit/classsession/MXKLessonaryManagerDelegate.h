#pragma once
// What the class session tells the object that turns its changes into
// notifications to the apps.

class MXKLessonaryManagerDelegate {
 public:
  virtual ~MXKLessonaryManagerDelegate() = default;
};
