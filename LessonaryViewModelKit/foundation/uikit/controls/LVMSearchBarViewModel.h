#pragma once
// The model behind a search field: the view passes the field's text to
// searchFor() (through the sanitiser, when there is one, to the search
// handler), and follows focusPublisher() to move the keyboard focus in or
// out. Focus requests are not stored: a later subscriber gets none of the
// earlier ones. Main thread.

#include <functional>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/Published.h"

class LVMSearchBarViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using SearchHandler = std::function<void(const std::optional<std::string>& text)>;
  using InputSanitizer = std::function<std::optional<std::string>(const std::optional<std::string>& text)>;

  LVMSearchBarViewModel(SearchHandler searchHandler, InputSanitizer inputSanitizer, bool hidesSearchBarWhenScrolling)
      : hidesSearchBarWhenScrolling_(hidesSearchBarWhenScrolling),
        searchHandler_(std::move(searchHandler)),
        inputSanitizer_(std::move(inputSanitizer)) {}
  virtual ~LVMSearchBarViewModel() = default;
  LVMSearchBarViewModel(const LVMSearchBarViewModel&) = delete;
  LVMSearchBarViewModel& operator=(const LVMSearchBarViewModel&) = delete;

  bool hidesSearchBarWhenScrolling() const { return hidesSearchBarWhenScrolling_; }
  // Whether the field holds the keyboard focus; focus() and unfocus() do
  // not change it.
  virtual bool isFirstResponder() const { return isFirstResponder_.value(); }
  virtual void setFirstResponder(bool value) { isFirstResponder_.set(value); }
  virtual pub::AnyPublisher<bool> isFirstResponderPublisher() const { return isFirstResponder_.publisher(); }
  virtual pub::AnyPublisher<bool> focusPublisher() const { return focusSubject_; }

  virtual void focus() { focusSubject_.send(true); }
  virtual void unfocus() { focusSubject_.send(false); }
  virtual void searchFor(const std::optional<std::string>& text) {
    if (!searchHandler_) return;
    searchHandler_(inputSanitizer_ ? inputSanitizer_(text) : text);
  }

 private:
  bool hidesSearchBarWhenScrolling_;
  pub::Published<bool> isFirstResponder_{false};
  pub::PassthroughSubject<bool> focusSubject_;
  SearchHandler searchHandler_;
  InputSanitizer inputSanitizer_;
};
