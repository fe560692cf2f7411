// What the live agenda takes back from the daemon after a background
// hand-off is outside bytes: the user info of the operation's error, read
// as the state the daemon reached. A property list in that place must give
// a state or the hand-off failure, never a crash.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "LessonaryViewModelKit/live_agenda/background/LVMLiveAgendaBackgroundTasks.h"
#include "MentorixKit/agenda_store/MXKExecuteAgendaInBackgroundOperation.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto value = PFPropertyList::propertyListWithData(std::string_view(reinterpret_cast<const char*>(bytes), size));
  if (!value.ok()) return 0;
  // Both where the state belongs and as the whole user info.
  PFValue::Dictionary userInfo{{MXKExecuteAgendaInBackgroundUserInfoAgendaExecutionStateKey, value.value()}};
  for (const auto& info : {userInfo, value.value().dictionaryValue() ? *value.value().dictionaryValue() : userInfo}) {
    auto result = LVMLiveAgendaBackgroundItemExecutionTask::resultOfFinishedOperation(
        nullptr, PFError::errorWithDomain("KXTErrorDomain", 404, info));
    if (const auto* state = std::get_if<LVMLiveAgendaExecutionState>(&result))
      if (state->isFinished || state->timeElapsed < 0) std::abort();
  }
  return 0;
}
