#pragma once
// An alert of any shape (action sheet, acknowledgement, two-way choice, text
// prompt) as a presenter shows it: the title is the message, the subtitle
// the informative text, and each button carries what choosing it does. A
// text prompt's presenter runs the confirm button's action and then the
// confirm-text handler with the field's final text; any other way out runs
// the cancel button's action only. Fixed at creation, no state: handlers run
// as often as they are asked. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFObject.h"

class LVMBox;

class LVMNewAlertViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  class Button {
   public:
    enum class Style { cancel, destructive, defaultStyle };

    Button(std::string title, Style style, std::function<void()> selectionHandler)
        : title_(std::move(title)), style_(style), select_(std::move(selectionHandler)) {}
    // The standard acknowledgement button, "OK"; without a handler it does nothing.
    static Button OK(std::function<void()> selectionHandler = nullptr);

    const std::string& title() const { return title_; }
    Style style() const { return style_; }
    void select() const {
      if (select_) select_();
    }

   private:
    std::string title_;
    Style style_;
    std::function<void()> select_;
  };

  struct ActionSheet {
    std::vector<Button> buttons;
  };
  struct Acknowledge {
    Button button;
  };
  struct Choice {
    Button first;
    Button second;
  };
  struct TextField {
    std::string initialText;
    std::string placeholderText;
    bool isSecureEntry = false;
    bool isInitialTextSelected = false;
    // Replaces the field's text after each edit, when present.
    std::function<std::string(const std::optional<std::string>&)> textEditingSanitizationHandler;
    // Whether the confirm button is enabled for the (sanitised) text.
    std::function<bool(const std::string&)> textValidationHandler;
    std::function<void(const std::string&)> confirmTextHandler;
    Button confirm;
    Button cancel;
  };
  using Kind = std::variant<ActionSheet, Acknowledge, Choice, TextField>;

  LVMNewAlertViewModel(std::string title, std::string subtitle, Kind kind)
      : title_(std::move(title)), subtitle_(std::move(subtitle)), kind_(std::move(kind)) {}

  const std::string& title() const { return title_; }
  const std::string& subtitle() const { return subtitle_; }
  const Kind& kind() const { return kind_; }
  // A box holding this model, for interfaces that take only objects of the
  // older layer. A new box on each read: a kept box would keep its model,
  // and so itself, alive for ever.
  std::shared_ptr<LVMBox> boxed();

 private:
  std::string title_;
  std::string subtitle_;
  Kind kind_;
};
