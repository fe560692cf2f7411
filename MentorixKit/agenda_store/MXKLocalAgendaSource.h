#pragma once
// The agenda packages of the local folder ("Lessonary" in Documents). Each
// publisher opens the folder for events when it is made, and from its
// subscription on lists the folder at once, again on every change of the
// folder's entries (inotify) and on every forceReload(). Only entries whose
// extension is exactly "lessonagenda" count, hidden ones included; an entry
// that cannot be read as a package (a symbolic link, no document
// identifier) is left out. Nothing is published before the first answer of
// whether the cloud is available, which marks local agendas as movable; a
// new answer publishes the last listing again with the new mark.
//
// A folder that is missing or cannot be opened gives one empty list and
// finishes. The opened descriptor belongs to the publisher: it is closed
// when the subscription is cancelled, or when a publisher that was never
// subscribed is released.

#include "MentorixKit/agenda_store/MXKAgendaSource.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFResult.h"
#include "platform/publish/PassthroughSubject.h"

// The open mode of a descriptor used only for event notification.
inline constexpr std::int32_t MXKOpenEventOnly = 0x8000;

class MXKLocalAgendaSource : public PFObject, public MXKAgendaSource {
 public:
  MXKLocalAgendaSource() = default;

  std::optional<PFURL> directoryURL() override;
  FilePointersPublisher filePointerPublisher() override;
  // Every subscribed publisher lists its folder again now.
  void forceReload();

 private:
  pub::PassthroughSubject<PFVoid, pub::Never> forceReloadSubject_;
};
