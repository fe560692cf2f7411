#include "MentorixKit/classsession/MXKRelayonConnectionPipeSnake.h"

#include "MentorixKit/catalog/MXKCourseCatalogInterface.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageCannon.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageOptions.h"
#include "platform/lessonarykit/relay/LSKYoRelayonMessage.h"

MXKRelayonConnectionPipeSnake::MXKRelayonConnectionPipeSnake(std::shared_ptr<MXKRelayonRequirements> requirements)
    : requirements_(std::move(requirements)) {
  PF_ASSERT(requirements_, "Invalid parameter not satisfying: %@", "requirements");
}

void MXKRelayonConnectionPipeSnake::unclogConnectionToConnectingStudentWithIdentifier(
    const std::string& studentIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  auto mentorixVorelID = requirements_->mentorixVorelID();
  if (!mentorixVorelID) return;
  auto students = requirements_->studentProvider();
  auto student = students ? students->studentWithIdentifier(studentIdentifier) : nullptr;
  if (!student || !student->vorelID() || student->vorelID()->empty()) return;
  auto translator = requirements_->lskRelayonAddressTranslator();
  auto destination = translator ? translator->destinationAddressForVorelID(*student->vorelID()) : std::nullopt;
  auto primitives = requirements_->lskRelayonPrimitives();
  if (!destination || !primitives) return;
  auto options = std::make_shared<LSKRelayonMessageOptions>();
  options->setFireAndForget(true);
  auto cannon = std::make_shared<LSKRelayonMessageCannon>(primitives);
  std::string studentVorelID = *student->vorelID();
  auto number = ++nextSend_;
  std::weak_ptr<MXKRelayonConnectionPipeSnake> weakSelf = sharedAs<MXKRelayonConnectionPipeSnake>();
  // The send lives until it completes (dropping its handle would withdraw it).
  auto send = cannon->sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(
      std::make_shared<LSKYoRelayonMessage>(kFlushMessage), *destination, *mentorixVorelID, options,
      [cannon, studentVorelID, weakSelf, number](PFErrorRef error) {
        if (error)
          mxk_lessonaryVSM().error("Failed to unclog Relayon pipe to %{public}@. Error = %{public}@", studentVorelID,
                                   error->verboseDescription());
        if (auto self = weakSelf.lock()) self->sends_.erase(number);
      });
  if (send) sends_.emplace(number, std::move(send));
}
