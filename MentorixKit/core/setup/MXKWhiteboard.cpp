#include "MentorixKit/core/setup/MXKWhiteboard.h"

#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/protocol/MXKPreferences.h"

MXKWhiteboard::MXKWhiteboard() = default;
MXKWhiteboard::~MXKWhiteboard() = default;

std::shared_ptr<MXKPreferences> MXKWhiteboard::preferences() {
  if (!preferences_) preferences_ = std::make_shared<MXKPreferences>();
  return preferences_;
}

std::shared_ptr<MXKAgendaStore> MXKWhiteboard::agendaStore() {
  if (!agendaStore_) agendaStore_ = std::make_shared<MXKAgendaStore>();
  return agendaStore_;
}
