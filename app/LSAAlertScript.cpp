/*
 * Gives each presented alert the oldest unused scripted answer, so with one answer queued, a
 * second alert is recorded with none.
 */
#include "app/LSAAlertScript.h"

void LSAAlertScript::alertWasPresented(const std::shared_ptr<LVMNewAlertViewModel>& alert,
                                       const std::string& windowIdentifier) {
  std::optional<std::string> answer;
  if (!answers_.empty()) {
    answer = std::move(answers_.front());
    answers_.pop_front();
  }
  presentations_.push_back({alert, windowIdentifier, std::move(answer)});
}
