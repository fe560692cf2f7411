/*
 * Keeps the last search of a menu and passes each search, start of editing and cancel on to the
 * delegate. Typed text is trimmed and stored first and reported second, so a delegate that reads
 * the model back during the call finds the new search. The delegate is held weakly, and without
 * one the search is still stored.
 */
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSearchViewModel.h"

#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFStringServices.h"

LVMSecondaryMenuSearchViewModel::LVMSecondaryMenuSearchViewModel(std::optional<std::vector<std::string>> segments,
                                                                 int defaultSegmentIndex)
    : segments_(std::move(segments)), defaultSegmentIndex_(defaultSegmentIndex) {
  // Three segments allow indexes 0 to 2; a list that is given but empty allows none. The default
  // segment counts as the most recent one before any search, so a menu that filters again early
  // already uses it.
  if (segments_) {
    PF_ASSERT(defaultSegmentIndex_ >= 0 && static_cast<std::size_t>(defaultSegmentIndex_) < segments_->size(),
              "Default segment index %d outside the %zu search segments", defaultSegmentIndex_, segments_->size());
    mostRecentSearchSegment_ = (*segments_)[static_cast<std::size_t>(defaultSegmentIndex_)];
  }
}

double LVMSecondaryMenuSearchViewModel::bottomPadding() {
  static LVMOncePerProcess<double> padding([] { return lvm_isDeskonKestrix() ? 1.0 : 10.0; });
  return padding.value();
}

void LVMSecondaryMenuSearchViewModel::searchFor(const std::optional<std::string>& text,
                                                const std::optional<std::string>& segment) {
  std::string trimmed = text ? PFStringByTrimmingWhitespaceAndNewlines(*text) : std::string();
  setMostRecentSearchText(trimmed);
  setMostRecentSearchSegment(segment);
  if (auto delegate = this->delegate()) delegate->searchBarSearchedFor(*this, trimmed, segment);
}

void LVMSecondaryMenuSearchViewModel::searchBarDidBeginEditing() {
  if (auto delegate = this->delegate()) delegate->searchBarDidBeginEditing(*this);
}

void LVMSecondaryMenuSearchViewModel::searchBarCancelButtonClicked(const std::optional<std::string>& segment) {
  // Stores an empty text, not an absent one, and the delegate hears of a search before it hears of
  // the cancel.
  searchFor(std::nullopt, segment);
  if (auto delegate = this->delegate()) delegate->searchBarCancelButtonClicked(*this);
}
