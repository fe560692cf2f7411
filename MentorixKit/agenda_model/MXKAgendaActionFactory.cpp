// The factory of agenda actions: the kind number chooses the class.
#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "MentorixKit/agenda_model/MXKBeamcastAgendaAction.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/agenda_model/MXKUnknownAgendaAction.h"

// The kind number alone picks the reader, which then gets the whole dictionary and judges the
// remaining keys itself. For example, 5 goes to the lock reader, while 9 has no case and goes to
// the unknown kind. A null from a reader is passed straight on, so a known kind with a refused
// dictionary does not fall back to the unknown one.
std::shared_ptr<MXKAgendaAction> MXKAgendaAction::actionWithDictionary(const PFValue::Dictionary& dictionary) {
  auto type = MXKDictionaryUnsigned(dictionary, MXKAgendaActionTypeKey);
  // A kind that cannot be read as a number ends here, unlike an unrecognised number, which still
  // reaches a reader.
  if (!type) return nullptr;
  // A kind added to the enum needs its own case, or its dictionaries go to the default.
  switch (*type) {
    case MXKAgendaActionTypeConnect:
      return MXKConnectAgendaAction::initWithDictionary(dictionary);
    case MXKAgendaActionTypeDisconnect:
      return MXKDisconnectAgendaAction::initWithDictionary(dictionary);
    case MXKAgendaActionTypeOpenApp:
      return MXKOpenAppAgendaAction::initWithDictionary(dictionary);
    case MXKAgendaActionTypeNavigate:
      return MXKNavigateAgendaAction::initWithDictionary(dictionary);
    case MXKAgendaActionTypeLock:
      return MXKLockAgendaAction::initWithDictionary(dictionary);
    case MXKAgendaActionTypeUnlock:
      return MXKUnlockAgendaAction::initWithDictionary(dictionary);
    case MXKAgendaActionTypeMute:
      return MXKMuteAgendaAction::initWithDictionary(dictionary);
    case MXKAgendaActionTypeHide:
      return MXKHideAgendaAction::initWithDictionary(dictionary);
    case MXKAgendaActionTypeBeamcast:
      return MXKBeamcastAgendaAction::initWithDictionary(dictionary);
    case MXKAgendaActionTypeShare:
      return MXKShareAgendaAction::initWithDictionary(dictionary);
    default:
      // 0, 9 and every kind of a newer version.
      return MXKUnknownAgendaAction::initWithDictionary(dictionary);
  }
}
