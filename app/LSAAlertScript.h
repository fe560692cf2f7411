#pragma once
// The answers the stand-in app gives to the alerts the view models present,
// as a test scripts them: each presented alert takes the next scripted answer
// (the title of the button the user would press), in order. The record
// keeps every alert with the window it was shown in and the answer it got
// (none when the script had run out).

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LVMNewAlertViewModel;

class LSAAlertScript {
 public:
  struct Presentation {
    std::shared_ptr<LVMNewAlertViewModel> alert;
    std::string windowIdentifier;
    std::optional<std::string> answer;
  };

  // The next alert is answered with the button titled `buttonTitle`.
  void answerNextWith(std::string buttonTitle) { answers_.push_back(std::move(buttonTitle)); }
  std::size_t unusedAnswerCount() const { return answers_.size(); }
  const std::vector<Presentation>& presentations() const { return presentations_; }

  // The window's side: an alert is shown.
  void alertWasPresented(const std::shared_ptr<LVMNewAlertViewModel>& alert, const std::string& windowIdentifier);

 private:
  std::deque<std::string> answers_;
  std::vector<Presentation> presentations_;
};
