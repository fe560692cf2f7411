/*
 * Checks how often alert view models run their handlers. A text prompt gives one answer in its
 * life, whether it is confirmed, cancelled or released unanswered, while the choice and error
 * alerts run their handler on each request. The prompts write what they report into an Outcomes
 * log, and a TextField plays the delegate that is asked for the current text. A release is
 * reported through the main loop, so the tests drain that loop before they compare the log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMChoiceAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteTextFieldAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMBox.h"
#include "LessonaryViewModelKit/foundation/tests/LVMUIKitTestSupport.h"

namespace {

using Prompt = LVMConcreteTextFieldAlertViewModel;

// The presenter's text field.
struct TextField : LVMTextPromptAlertViewModelDelegate {
  // Empty optional means the field has no text to give; the prompt then works with the empty
  // string.
  std::optional<std::string> text;
  std::optional<std::string> textPromptAlertViewModelWantsCurrentText(const LVMTextPromptAlertViewModel&) override {
    return text;
  }
};

// The completions capture this object by pointer, so it must outlive the prompt and the main-loop
// drain that follows a release. That is why each test declares it before the prompt.
struct Outcomes {
  std::vector<std::string> log;
  Prompt::SuccessCompletion success() {
    return [this](const std::string& text) { log.push_back("success '" + text + "'"); };
  }
  Prompt::FailureCompletion failure() {
    return [this] { log.push_back("failure"); };
  }
};

// The default rule accepts any text, so tests that don't care about the confirm button can leave
// it out.
std::shared_ptr<Prompt> prompt(Outcomes& outcomes, Prompt::ConfirmEnabledBlock confirmEnabled = [](const std::string&) {
  return true;
}) {
  return std::make_shared<Prompt>("Rename", "A new name", "Name", "Period 1", false, true, std::move(confirmEnabled),
                                  outcomes.success(), outcomes.failure());
}

TEST(LVMTextPromptTest, AnsweredCancelledAndReleasedPromptsEachCompleteExactlyOnce) {
  {  // Answered: the field's text, once; a later cancel or confirm does nothing.
    Outcomes outcomes;
    auto field = std::make_shared<TextField>();
    auto p = prompt(outcomes);
    p->setDelegate(field);
    field->text = "Period 2";
    p->confirm();
    // The first confirm has used up the answer, so neither this one nor the cancel below may add
    // to the log.
    p->confirm();
    p->cancel();
    // Releasing an unanswered prompt reports a failure. Releasing and draining here proves that an
    // answered one stays silent.
    p.reset();
    lvm_drainMainLoop();
    EXPECT_EQ(outcomes.log, std::vector<std::string>{"success 'Period 2'"});
  }
  {  // Cancelled, then released.
    Outcomes outcomes;
    auto p = prompt(outcomes);
    p->cancel();
    // A cancel is an answer too: the confirm after it must not report success.
    p->confirm();
    p.reset();
    lvm_drainMainLoop();
    EXPECT_EQ(outcomes.log, std::vector<std::string>{"failure"});
  }
  {  // Released unanswered: failure once, from the run loop after the release.
    Outcomes outcomes;
    auto p = prompt(outcomes);
    p.reset();
    // Nothing is logged yet: the failure does not run inside the release itself, so code that
    // releases a prompt is not re-entered.
    EXPECT_TRUE(outcomes.log.empty());
    lvm_drainMainLoop();
    EXPECT_EQ(outcomes.log, std::vector<std::string>{"failure"});
  }
  {  // A completion that answers again from inside itself is not run twice.
    std::vector<std::string> log;
    std::shared_ptr<Prompt> p;
    // The completion captures p by reference, so it can reach the prompt while it runs and still
    // forms no ownership cycle. The reset further down really releases the prompt.
    p = std::make_shared<Prompt>("t", "s", "", "", [&](const std::string&) {
      log.push_back("success");
      p->confirm();
      p->cancel();
    }, [&] { log.push_back("failure"); });
    // The prompt has to count as answered before its completion runs; otherwise the nested confirm
    // would call the completion again without end.
    p->confirm();
    p.reset();
    lvm_drainMainLoop();
    EXPECT_EQ(log, std::vector<std::string>{"success"});
  }
}

TEST(LVMTextPromptTest, InvalidatedOrDelegateLessPrompts) {
  Outcomes outcomes;
  std::vector<std::string> asked;
  // This rule wants more than two characters: "Lab" has three and passes, the empty text fails. It
  // also notes each text it is asked about.
  auto p = prompt(outcomes, [&](const std::string& text) {
    asked.push_back(text);
    return text.size() > 2;
  });
  // No field: the empty text, for the rule and for the completion.
  EXPECT_FALSE(p->isConfirmButtonEnabled());
  auto field = std::make_shared<TextField>();
  p->setDelegate(field);
  field->text = "Lab";
  EXPECT_TRUE(p->isConfirmButtonEnabled());
  field->text = std::nullopt;
  EXPECT_FALSE(p->isConfirmButtonEnabled());
  // Each query of the button runs the rule afresh with the field's text at that moment, and a
  // missing text reaches it as "".
  EXPECT_EQ(asked, (std::vector<std::string>{"", "Lab", ""}));
  field.reset();
  p->confirm();  // the rule is not consulted
  EXPECT_EQ(outcomes.log, std::vector<std::string>{"success ''"});
  // Still the three queries from above: confirm goes through even for a text the rule would
  // refuse, so the caller has to honour the button's state.
  EXPECT_EQ(asked.size(), 3u);

  Outcomes quiet;
  auto invalidated = prompt(quiet);
  // Invalidating drops both completions, which silences confirm, cancel and also the failure a
  // release would otherwise report.
  invalidated->invalidate();
  EXPECT_FALSE(invalidated->successCompletion());
  EXPECT_FALSE(invalidated->failureCompletion());
  invalidated->confirm();
  invalidated->cancel();
  invalidated.reset();
  lvm_drainMainLoop();
  EXPECT_TRUE(quiet.log.empty());

  // The short form: always enabled, plain entry, no pre-selection; no failure
  // completion means a release reports nothing.
  Prompt shortForm("t", "s", "placeholder", "initial", nullptr, nullptr);
  // A null rule counts as enabled.
  EXPECT_TRUE(shortForm.isConfirmButtonEnabled());
  EXPECT_FALSE(shortForm.wantsSecureEntry());
  EXPECT_FALSE(shortForm.shouldSelectTextByDefault());
  EXPECT_EQ(shortForm.confirmButtonTitle(), "OK");
  EXPECT_EQ(shortForm.cancelButtonTitle(), "Cancel");
}

// Unlike the prompts, these alerts keep no record of having been answered, so a presenter that
// must act once has to see to that itself.
TEST(LVMAlertsTest, StatelessAlertsRunTheirHandlersAsOftenAsAsked) {
  std::vector<std::string> log;
  LVMChoiceAlertViewModel choice("Keep?", "", "Keep", "Discard", [&] { log.push_back("first"); },
                                 [&] { log.push_back("second"); });
  choice.chooseFirst();
  choice.chooseFirst();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "first"}));

  auto error = std::make_shared<LVMConcreteErrorAlertViewModel>("Failed", "Try again", [&] { log.push_back("ack"); });
  error->acknowledge();
  error->acknowledge();
  EXPECT_EQ(error->acknowledgeButtonTitle(), "OK");
  // The pointers are compared: a copy is the same object, not a second alert.
  EXPECT_EQ(error->copyObject(), error);
  // Two "first" entries and two "ack" entries.
  EXPECT_EQ(log.size(), 4u);

  auto ok = LVMNewAlertViewModel::Button::OK();
  EXPECT_EQ(ok.title(), "OK");
  EXPECT_EQ(ok.style(), LVMNewAlertViewModel::Button::Style::defaultStyle);
  ok.select();  // no handler: nothing
  auto alert = std::make_shared<LVMNewAlertViewModel>(
      "Delete?", "It cannot be undone.",
      LVMNewAlertViewModel::Choice{LVMNewAlertViewModel::Button("Delete", LVMNewAlertViewModel::Button::Style::destructive,
                                                                [&] { log.push_back("delete"); }),
                                   ok});
  // std::get throws when the alert holds another kind, so this line also checks that the model
  // kept a two-button choice.
  std::get<LVMNewAlertViewModel::Choice>(alert->kind()).first.select();
  EXPECT_EQ(log.back(), "delete");
  // The box gives the model back, and does not keep it alive for ever.
  std::weak_ptr<LVMNewAlertViewModel> weak = alert;
  auto box = alert->boxed();
  EXPECT_EQ(box->contentsOfClass<LVMNewAlertViewModel>(), alert);
  box.reset();
  alert.reset();
  // With the box and the test's own pointer gone nothing else holds the alert, so alert and box do
  // not keep each other alive.
  EXPECT_TRUE(weak.expired());
}

}  // namespace
