/*
 * Presents view models as alert sheets and checks which handlers an answer runs. A test builds a
 * model, presents it, picks the sheet off the key window and then ends it by response number or
 * button press. The fixture's buttons append their titles to chosen_, so that list shows both what
 * ran and in which order. The key window has to be set before a model is presented, as the sheet
 * attaches to it. The newer alerts and the older text prompt number their answers differently, so
 * a response means something only together with its presenter.
 */
#include "desktop_glue/LDGObservableTextAlert.h"
#include "desktop_glue/LDGTextFieldAlert.h"
#include "desktop_glue/tests/LDGGlueTestSupport.h"

namespace {
class LDGAlertsTest : public LDGGlueTest {
 protected:
  void SetUp() override {
    LDGGlueTest::SetUp();
    keyWindow_ = appWindow({{100, 100}, {800, 600}});
    DFApplication::shared().setKeyWindow(keyWindow_);
  }
  LVMNewAlertViewModel::Button button(const std::string& title,
                                      LVMNewAlertViewModel::Button::Style style = LVMNewAlertViewModel::Button::Style::defaultStyle) {
    // The handler keeps its own copy of the title but points at the fixture, so a button must not
    // be used after its test has ended.
    return LVMNewAlertViewModel::Button(title, style, [this, title] { chosen_.push_back(title); });
  }
  // Null when no sheet is attached and also when the sheet is not an alert. It looks at the
  // fixture's window, whatever the application's key window is by then.
  std::shared_ptr<DFAlert> shownAlert() const { return std::dynamic_pointer_cast<DFAlert>(keyWindow_->attachedSheet()); }

  DFWindowRef keyWindow_;
  std::vector<std::string> chosen_;
};

TEST_F(LDGAlertsTest, EachKindRunsTheHandlerItsResponseNames) {
  using Kind = LVMNewAlertViewModel::Kind;
  struct Case {
    std::string name;
    Kind kind;
    long response;
    std::vector<std::string> chosen;
  };
  // For an action sheet the button index is the response less 1000: 1003 gives 3, the fourth
  // button. Two buttons take up 1000 and 1001, so 1002 is one past the end, and 999 lies before
  // the start; neither runs a handler.
  const std::vector<Case> cases = {
      {"action sheet, fourth", LVMNewAlertViewModel::ActionSheet{{button("A"), button("B"), button("C"), button("D")}},
       1003, {"D"}},
      {"action sheet, outside", LVMNewAlertViewModel::ActionSheet{{button("A"), button("B")}}, 1002, {}},
      {"action sheet, before", LVMNewAlertViewModel::ActionSheet{{button("A")}}, 999, {}},
      {"acknowledge, any", LVMNewAlertViewModel::Acknowledge{button("OK")}, 42, {"OK"}},
      {"choice, first", LVMNewAlertViewModel::Choice{button("Keep"), button("Discard")}, 1000, {"Keep"}},
      {"choice, other", LVMNewAlertViewModel::Choice{button("Keep"), button("Discard")}, 1001, {"Discard"}},
      {"choice, ended otherwise", LVMNewAlertViewModel::Choice{button("Keep"), button("Discard")}, 0, {"Discard"}},
  };
  for (const auto& entry : cases) {
    chosen_.clear();
    ldg_presentAlertWithViewModel(std::make_shared<LVMNewAlertViewModel>("Title", "Subtitle", entry.kind));
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << entry.name;
    EXPECT_EQ(alert->messageText(), "Title");
    EXPECT_EQ(alert->informativeText(), "Subtitle");
    // Presenting only attaches the sheet; a handler that ran before the answer would show up here.
    EXPECT_TRUE(chosen_.empty());
    // All the cases use one window, so each has to end its sheet before the next is presented.
    ASSERT_TRUE(keyWindow_->endSheet(entry.response));
    EXPECT_EQ(chosen_, entry.chosen) << entry.name;
  }
}

TEST_F(LDGAlertsTest, ButtonsKeepTheirOrderTitlesAndDestructiveMark) {
  using Style = LVMNewAlertViewModel::Button::Style;
  ldg_presentAlertWithViewModel(std::make_shared<LVMNewAlertViewModel>(
      "Delete?", "", LVMNewAlertViewModel::Choice{button("Delete", Style::destructive), button("Cancel", Style::cancel)}));
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  ASSERT_EQ(alert->buttons().size(), 2u);
  EXPECT_EQ(alert->buttons()[0]->title(), "Delete");
  EXPECT_TRUE(alert->buttons()[0]->hasDestructiveAction());
  EXPECT_FALSE(alert->buttons()[1]->hasDestructiveAction());
  // Pressing by position ties the order on screen to the handlers: the button at index 0 is the
  // one titled Delete, and Delete is what runs.
  ASSERT_TRUE(alert->pressButton(0));
  EXPECT_EQ(chosen_, std::vector<std::string>{"Delete"});
}

TEST_F(LDGAlertsTest, WithoutAKeyWindowNothingShowsAndNothingRuns) {
  DFApplication::shared().setKeyWindow(nullptr);
  ldg_presentAlertWithViewModel(
      std::make_shared<LVMNewAlertViewModel>("T", "S", LVMNewAlertViewModel::Acknowledge{button("OK")}));
  EXPECT_EQ(keyWindow_->attachedSheet(), nullptr);
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(LDGAlertsTest, ATextFieldAlertStartsEnabledThenFollowsValidationOfTheSanitisedText) {
  std::vector<std::string> confirmedTexts;
  // The sanitiser drops spaces and the validator wants at least three characters. The confirm-text
  // handler writes to both lists: one keeps the text it was given, the other its place among the
  // handlers.
  LVMNewAlertViewModel::TextField field{
      "a b", "Name", false, true,
      [](const std::optional<std::string>& text) {
        std::string stripped;
        for (char c : text.value_or("")) {
          if (c != ' ') stripped += c;
        }
        return stripped;
      },
      [](const std::string& text) { return text.size() >= 3; },
      [&](const std::string& text) {
        confirmedTexts.push_back(text);
        chosen_.push_back("text");
      },
      button("Rename"), button("Cancel", LVMNewAlertViewModel::Button::Style::cancel)};
  ldg_presentAlertWithViewModel(std::make_shared<LVMNewAlertViewModel>("Rename", "", field));
  auto alert = std::dynamic_pointer_cast<LDGTextFieldAlert>(shownAlert());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->buttons().front(), alert->confirmButton());
  EXPECT_TRUE(alert->confirmButton()->isEnabled());  // "a b" would fail validation, but no edit yet
  EXPECT_EQ(alert->textField()->stringValue(), "a b");
  EXPECT_EQ(alert->window()->initialFirstResponder(), alert->textField());
  EXPECT_EQ(alert->textField()->nextKeyView(), alert->confirmButton());
  EXPECT_EQ(alert->cancelButton()->nextKeyView(), alert->textField());

  // Unsanitised, this text has three characters and would pass. Confirm goes off because the
  // validator is given "ab", which has two.
  alert->textField()->typeText("a b");
  EXPECT_EQ(alert->textField()->stringValue(), "ab");
  EXPECT_FALSE(alert->confirmButton()->isEnabled());
  // A disabled button refuses the press, so the sheet stays up for the next edit.
  EXPECT_FALSE(alert->pressButton(0));
  alert->textField()->typeText("a b c ");
  EXPECT_EQ(alert->textField()->stringValue(), "abc");
  EXPECT_TRUE(alert->confirmButton()->isEnabled());
  ASSERT_TRUE(alert->pressButton(0));
  // The confirm button's own handler comes first and the text handler second; the text handed over
  // is the sanitised one.
  EXPECT_EQ(chosen_, (std::vector<std::string>{"Rename", "text"}));
  EXPECT_EQ(confirmedTexts, std::vector<std::string>{"abc"});

  chosen_.clear();
  ldg_presentAlertWithViewModel(std::make_shared<LVMNewAlertViewModel>("Rename", "", field));
  ASSERT_TRUE(keyWindow_->endSheet(1001));
  EXPECT_EQ(chosen_, std::vector<std::string>{"Cancel"});
}

TEST_F(LDGAlertsTest, TheOlderPromptEnablesConfirmAsTheModelSaysAndAnswersOne) {
  std::vector<std::string> outcomes;
  auto model = std::make_shared<LVMConcreteTextFieldAlertViewModel>(
      "New Group", "Name the group.", "Group Name", "", true, false,
      [](const std::string& text) { return !text.empty(); },
      [&](const std::string& text) { outcomes.push_back("confirmed " + text); }, [&] { outcomes.push_back("cancelled"); });
  ldg_presentTextFieldAlertWithViewModel(model);
  auto alert = std::dynamic_pointer_cast<LDGObservableTextAlert>(shownAlert());
  ASSERT_TRUE(alert);
  ASSERT_EQ(alert->buttons().size(), 2u);
  // Confirm carries the tag 1 and is answered by 1, which is why the 1000 sent to the second
  // prompt does not confirm it.
  EXPECT_EQ(alert->buttons()[0]->tag(), 1);
  // The initial text is empty and the model's check rejects it, so this prompt, unlike the newer
  // one, starts with confirm disabled.
  EXPECT_FALSE(alert->buttons()[0]->isEnabled());
  auto field = std::dynamic_pointer_cast<LDGPromptTextField>(alert->accessoryView());
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->isSecure());
  EXPECT_EQ(field->placeholderString(), "Group Name");
  EXPECT_EQ(model->delegate(), field);
  field->typeText("Readers");
  EXPECT_TRUE(alert->buttons()[0]->isEnabled());
  // Validity follows the current text on each edit: having been valid once does not keep confirm
  // enabled.
  field->typeText("");
  EXPECT_FALSE(alert->buttons()[0]->isEnabled());
  field->typeText("Writers");
  ASSERT_TRUE(alert->pressButton(0));
  EXPECT_EQ(outcomes, std::vector<std::string>{"confirmed Writers"});

  // A 1000 is the cancel button's answer here, not confirm's.
  auto second = std::make_shared<LVMConcreteTextFieldAlertViewModel>(
      "T", "S", "P", "x", [&](const std::string&) { outcomes.push_back("confirmed again"); },
      [&] { outcomes.push_back("cancelled"); });
  ldg_presentTextFieldAlertWithViewModel(second);
  ASSERT_TRUE(keyWindow_->endSheet(1000));
  EXPECT_EQ(outcomes.back(), "cancelled");

  // Without a key window the prompt ends cancelled at once.
  DFApplication::shared().setKeyWindow(nullptr);
  auto third = std::make_shared<LVMConcreteTextFieldAlertViewModel>(
      "T", "S", "P", "x", [&](const std::string&) { outcomes.push_back("confirmed"); },
      [&] { outcomes.push_back("cancelled without a window"); });
  ldg_presentTextFieldAlertWithViewModel(third);
  // No sheet is ended here, so the cancel handler must have run before the presenting call
  // returned. The newer alerts run nothing in this situation.
  EXPECT_EQ(outcomes.back(), "cancelled without a window");
}
}  // namespace
