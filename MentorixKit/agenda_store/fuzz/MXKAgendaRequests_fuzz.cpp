// Feeds arbitrary bytes, as a keyed archive, to the readers of the agenda
// requests and results (as the daemon and the apps read them off a
// connection), and, as a property list, to the reader of the execution
// state the daemon hands back. Whatever is read must archive and read back
// to the same archive; an execute request the daemon's checks accept must
// hold a schedule and a state that can run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaExecutionState.h"
#include "MentorixKit/agenda_store/MXKAgendaRequestValidation.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/agenda_store/MXKExecuteAgendaInBackgroundOperation.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/testing/MXKFuzzSetUp.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFPropertyList.h"

namespace {

void checkArchivesAgain(const std::shared_ptr<PFObject>& object, const std::string& base) {
  if (!object) return;
  PFErrorRef error;
  auto archive = PFKeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const PFObject>(object), &error);
  // Too deep to archive is an answer; an archive that does not read back is not.
  if (!archive) return;
  auto again = PFKeyedUnarchiver::unarchiveObjectOfClasses({base}, *archive, &error);
  if (!again || again->className() != object->className()) std::abort();
  auto second = PFKeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const PFObject>(again), &error);
  if (!second || *second != *archive) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mxk_setUpFuzzHome();
  mxk_registerAgendaAssetBookmarks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const PFData data(bytes, bytes + size);
  PFErrorRef error;
  auto request = PFKeyedUnarchiver::unarchiveObjectOfClasses({"KXTTaskRequest"}, data, &error);
  checkArchivesAgain(request, "KXTTaskRequest");
  if (auto execute = std::dynamic_pointer_cast<MXKExecuteAgendaInBackgroundRequest>(request)) {
    if (MXKExecuteAgendaInBackgroundOperation::validateRequest(execute, nullptr) &&
        !(execute->executionSchedule()->isComplete() && execute->executionState()->isComplete()))
      std::abort();
  }
  if (auto create = std::dynamic_pointer_cast<MXKCreateAgendaRequest>(request)) {
    if (mxk_validateAgendaRequest<MXKCreateAgendaRequest>(create, nullptr) &&
        create->fileName()->find('/') != std::string::npos)
      std::abort();
  }
  error = nullptr;
  checkArchivesAgain(PFKeyedUnarchiver::unarchiveObjectOfClasses({"KXTTaskResultObject"}, data, &error),
                     "KXTTaskResultObject");

  PFPropertyListLimits limits;
  limits.maxBytes = 1 << 20;
  auto value = PFPropertyList::propertyListWithData(std::string_view(reinterpret_cast<const char*>(bytes), size),
                                                    nullptr, limits);
  if (!value || !value->dictionaryValue()) return 0;
  if (auto state = MXKAgendaExecutionState::instanceFromDictionary(*value->dictionaryValue())) {
    if (!state->isComplete()) std::abort();
    auto again = MXKAgendaExecutionState::instanceFromDictionary(state->dictionaryRepresentation());
    if (!again || !again->isEqual(*state)) std::abort();
  }
  return 0;
}
