#pragma once
// The platform services the app hands the view-model library at set-up
// (LVM::setUpWith), reached afterwards as LVM::P(). The app's object answers
// each slot; an app may answer the same object for every call.

#include <memory>

class MXKUIPrimitives;
class MXKWorkspacePrimitives;
class MXKUserNotificationPrimitives;
class LVMAppStatePrimitives;
class LVMAgendaDocumentPrimitives;
class LVMWindowPrimitives;

class LVMPrimitives {
 public:
  virtual ~LVMPrimitives() = default;
  // The application primitives (right-to-left layout, lifecycle) and the
  // view-controller primitives.
  virtual std::shared_ptr<MXKUIPrimitives> uiPrimitives() = 0;
  // Revealing an agenda file in the desktop file browser.
  virtual std::shared_ptr<MXKWorkspacePrimitives> workspacePrimitives() = 0;
  virtual std::shared_ptr<LVMAppStatePrimitives> appStatePrimitives() = 0;
  // The app's document object for an agenda file.
  virtual std::shared_ptr<LVMAgendaDocumentPrimitives> agendaDocumentPrimitives() = 0;
  // The app's windows; opening one.
  virtual std::shared_ptr<LVMWindowPrimitives> windowPrimitives() = 0;
  // Removing the pending and delivered user notifications.
  virtual std::shared_ptr<MXKUserNotificationPrimitives> userNotificationPrimitives() = 0;
};
