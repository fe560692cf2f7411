/*
 * Holds four texts and two handlers, all handed over at construction and with no setter to replace
 * them. A presenter reads the texts through the accessors and reports the answer through
 * chooseFirst or chooseSecond, which call the matching handler at once, before they return.
 */
#pragma once
// A two-choice alert that the older layer can show too. No state: each
// choice runs its handler every time it is made. Main thread.

#include <functional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFObject.h"

class LVMChoiceAlertViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  using Handler = std::function<void()>;

  // Either handler may be empty; its choice then does nothing.
  LVMChoiceAlertViewModel(std::string title, std::string subtitle, std::string firstChoiceTitle,
                          std::string secondChoiceTitle, Handler firstChoiceHandler, Handler secondChoiceHandler)
      : title_(std::move(title)),
        subtitle_(std::move(subtitle)),
        firstChoiceTitle_(std::move(firstChoiceTitle)),
        secondChoiceTitle_(std::move(secondChoiceTitle)),
        firstChoiceHandler_(std::move(firstChoiceHandler)),
        secondChoiceHandler_(std::move(secondChoiceHandler)) {}

  const std::string& title() const { return title_; }
  const std::string& subtitle() const { return subtitle_; }
  const std::string& firstChoiceTitle() const { return firstChoiceTitle_; }
  const std::string& secondChoiceTitle() const { return secondChoiceTitle_; }

  void chooseFirst() {
    // Tested first because calling an empty std::function throws std::bad_function_call.
    if (firstChoiceHandler_) firstChoiceHandler_();
  }
  void chooseSecond() {
    if (secondChoiceHandler_) secondChoiceHandler_();
  }

 private:
  std::string title_;
  std::string subtitle_;
  std::string firstChoiceTitle_;
  std::string secondChoiceTitle_;
  // Kept after a choice, so choosing twice runs the same handler twice.
  Handler firstChoiceHandler_;
  Handler secondChoiceHandler_;
};
