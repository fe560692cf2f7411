/*
 * Maps an action kind's raw number to an identifier through a fixed table and returns the
 * properties registered under that identifier.
 */
#include "LessonaryViewModelKit/agenda_actions/properties/MXKAgendaActionTypeLVMAdditions.h"

#include <array>

#include "MentorixKit/client/MXKActionIdentifiers.h"

MXKActionProperties::Ref lvm_actionProperties(std::uint64_t actionType) {
  // Indexed by the kind's raw value; 9 was never given a kind.
  static constexpr std::array<const char*, 12> kIdentifiers = {
      MXKActionIdentifierUnknown, MXKActionIdentifierConnect,  MXKActionIdentifierDisconnect,
      MXKActionIdentifierOpen,    MXKActionIdentifierNavigate, MXKActionIdentifierLock,
      MXKActionIdentifierUnlock,  MXKActionIdentifierMute,     MXKActionIdentifierHide,
      MXKActionIdentifierUnknown, MXKActionIdentifierBeamcast, MXKActionIdentifierSharing,
  };
  // The bound is tested before indexing: 11 reads the last entry, while 12 takes the Unknown
  // identifier instead of reading past the array.
  const char* identifier = actionType < kIdentifiers.size() ? kIdentifiers[actionType] : MXKActionIdentifierUnknown;
  return MXKActionProperties::propertiesForIdentifier(identifier);
}
