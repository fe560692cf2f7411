#pragma once
// The search of a secondary menu: the view reports what the teacher types,
// starts and cancels; the model keeps the last search (its text trimmed) and
// tells its delegate, the menu. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"

class LVMSecondaryMenuSearchViewModel;

class LVMSecondaryMenuSearchViewModelDelegate {
 public:
  virtual ~LVMSecondaryMenuSearchViewModelDelegate() = default;
  virtual void searchBarSearchedFor(LVMSecondaryMenuSearchViewModel& searchBar, const std::string& text,
                                    const std::optional<std::string>& segment) = 0;
  virtual void searchBarDidBeginEditing(LVMSecondaryMenuSearchViewModel& searchBar) = 0;
  virtual void searchBarCancelButtonClicked(LVMSecondaryMenuSearchViewModel& searchBar) = 0;
};

class LVMSecondaryMenuSearchViewModel {
  LVM_NO_OBSERVABLE_KEYS("it tells its delegate, the menu, what the teacher types");

 public:
  // `defaultSegmentIndex` must lie inside `segments` when they are given.
  LVMSecondaryMenuSearchViewModel(std::optional<std::vector<std::string>> segments, int defaultSegmentIndex);
  virtual ~LVMSecondaryMenuSearchViewModel() = default;
  LVMSecondaryMenuSearchViewModel(const LVMSecondaryMenuSearchViewModel&) = delete;
  LVMSecondaryMenuSearchViewModel& operator=(const LVMSecondaryMenuSearchViewModel&) = delete;

  // The space below the search bar: slimmer on the desktop build.
  static double bottomPadding();

  virtual std::shared_ptr<LVMSecondaryMenuSearchViewModelDelegate> delegate() const { return delegate_.lock(); }
  virtual void setDelegate(std::weak_ptr<LVMSecondaryMenuSearchViewModelDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::optional<std::vector<std::string>>& segments() const { return segments_; }
  int defaultSegmentIndex() const { return defaultSegmentIndex_; }
  virtual const std::optional<std::string>& mostRecentSearchText() const { return mostRecentSearchText_; }
  virtual void setMostRecentSearchText(std::optional<std::string> text) { mostRecentSearchText_ = std::move(text); }
  virtual const std::optional<std::string>& mostRecentSearchSegment() const { return mostRecentSearchSegment_; }
  virtual void setMostRecentSearchSegment(std::optional<std::string> segment) {
    mostRecentSearchSegment_ = std::move(segment);
  }

  // The teacher typed or submitted a search: the text without white space
  // and line breaks at either end (no text is the empty text) and the
  // segment chosen become the most recent search, and the delegate is told.
  virtual void searchFor(const std::optional<std::string>& text, const std::optional<std::string>& segment);
  virtual void searchBarDidBeginEditing();
  // Searches with no text in the given segment, then tells the delegate.
  virtual void searchBarCancelButtonClicked(const std::optional<std::string>& segment);

 private:
  std::weak_ptr<LVMSecondaryMenuSearchViewModelDelegate> delegate_;
  std::optional<std::vector<std::string>> segments_;
  int defaultSegmentIndex_;
  std::optional<std::string> mostRecentSearchText_;
  std::optional<std::string> mostRecentSearchSegment_;
};
