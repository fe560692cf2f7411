/*
 * Makes the entries of the picker's lists and runs the user row behind one. A row's selection
 * changes in three ways: select() asks the delegate first and reports after, updateToIsSelected()
 * reports without asking, and silentlyUpdateWithUser() does neither. They share setSelected(), so
 * observers hear of "selected" just when the value changes. Rows are equal by value, items by
 * identifier.
 */
#include "LessonaryViewModelKit/classes/roster/LVMUserDirectoryRows.h"

#include <functional>
#include <typeinfo>

#include "MentorixKit/catalog/MXKStudent.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFUUID.h"

std::shared_ptr<LVMUserDirectoryItem> LVMUserDirectoryItem::userItemWithUser(std::shared_ptr<MXKStudent> user) {
  PF_PARAMETER_ASSERT(user != nullptr);
  std::string identifier = user->studentIdentifier();
  return std::make_shared<LVMUserDirectoryItem>(std::move(identifier), Type::user, std::move(user));
}

std::shared_ptr<LVMUserDirectoryItem> LVMUserDirectoryItem::activityIndicatorItem() {
  return std::make_shared<LVMUserDirectoryItem>(PFUUID::UUID().UUIDString(), Type::activityIndicator, nullptr);
}

// Two items made from different versions of one student are equal even if the names differ. hash()
// reads the same field and must go on doing so.
bool LVMUserDirectoryItem::isEqual(const PFObject& other) const {
  const auto* item = dynamic_cast<const LVMUserDirectoryItem*>(&other);
  return item && item->identifier_ == identifier_;
}

std::size_t LVMUserDirectoryItem::hash() const { return std::hash<std::string>{}(identifier_); }

LVMConcreteUserDirectoryUserViewModel::LVMConcreteUserDirectoryUserViewModel(std::shared_ptr<MXKStudent> user,
                                                                             std::shared_ptr<LVMEmphasizedString> displayName,
                                                                             bool selected, bool enabled)
    : user_(std::move(user)), displayName_(std::move(displayName)), selected_(selected), enabled_(enabled) {
  PF_PARAMETER_ASSERT(user_ != nullptr);
}

const std::string& LVMConcreteUserDirectoryUserViewModel::identifier() const { return user_->studentIdentifier(); }

std::string LVMConcreteUserDirectoryUserViewModel::vorelID() const { return user_->vorelID().value_or(""); }

void LVMConcreteUserDirectoryUserViewModel::setSelected(bool selected) {
  if (selected_ != selected) setValueAnnouncing("selected", selected_, selected);
}

// The flag is set between the two delegate calls, so the delegate is asked while the row holds the
// old state and told when it holds the new. A refusal for a selected row leaves it selected and
// announces nothing.
void LVMConcreteUserDirectoryUserViewModel::select() {
  PF_ASSERT_MAIN_THREAD();
  if (!enabled_) return;
  const bool wanted = !selected_;
  auto delegate = delegate_.lock();
  if (!delegate || !delegate->userViewModelHasPermissionToChangeSelection(*this, wanted)) return;
  setSelected(wanted);
  delegate->userViewModelDidChangeSelection(*this);
}

// Ignores enabled_, unlike select(), and changes the row even when no delegate is left. An
// unchanged value returns early, so the delegate is not told of it.
void LVMConcreteUserDirectoryUserViewModel::updateToIsSelected(bool selected) {
  PF_ASSERT_MAIN_THREAD();
  if (selected_ == selected) return;
  setSelected(selected);
  if (auto delegate = delegate_.lock()) delegate->userViewModelDidChangeSelection(*this);
}

void LVMConcreteUserDirectoryUserViewModel::silentlyUpdateWithUser(std::shared_ptr<MXKStudent> user,
                                                                   std::shared_ptr<LVMEmphasizedString> displayName,
                                                                   bool selected, bool enabled) {
  PF_PARAMETER_ASSERT(user != nullptr);
  // Users are compared by value, so an equal newer object is dropped and the old one stays. Names
  // are compared by pointer, which works because the name cache hands out one object per pair of
  // names.
  if (!user_->isEqual(*user)) setValueAnnouncing("user", user_, std::move(user));
  if (displayName_ != displayName) setValueAnnouncing("displayName", displayName_, std::move(displayName));
  setSelected(selected);
  if (enabled_ != enabled) setValueAnnouncing("enabled", enabled_, enabled);
}

const LVMObservableKeyTable& LVMConcreteUserDirectoryUserViewModel::observableKeys() {
  using Row = LVMConcreteUserDirectoryUserViewModel;
  // Built at the first call and shared by the rows. The strings must match those given to
  // setValueAnnouncing() above.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Row>()
                                                 .key("user", &Row::user)
                                                 .key("displayName", &Row::displayName)
                                                 .key("selected", &Row::isSelected)
                                                 .key("enabled", &Row::isEnabled)
                                                 .done("LVMConcreteUserDirectoryUserViewModel");
  return table;
}

PFValue LVMConcreteUserDirectoryUserViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteUserDirectoryUserViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

namespace {
template <class T>
bool lvmBothAbsentOrEqual(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (!a || !b) return !a && !b;
  return a->isEqual(*b);
}
}  // namespace

bool LVMConcreteUserDirectoryUserViewModel::isEqual(const PFObject& other) const {
  // Comparing the exact type makes the cast below valid and keeps a subclass from equalling its
  // base.
  if (typeid(other) != typeid(*this)) return false;
  const auto& row = static_cast<const LVMConcreteUserDirectoryUserViewModel&>(other);
  const bool sameName = (!displayName_ || !row.displayName_)
                            ? (!displayName_ && !row.displayName_)
                            : (displayName_->stringValue() == row.displayName_->stringValue() &&
                               displayName_->emphasizedRange().location == row.displayName_->emphasizedRange().location &&
                               displayName_->emphasizedRange().length == row.displayName_->emphasizedRange().length);
  return lvmBothAbsentOrEqual(user_, row.user_) && sameName && selected_ == row.selected_ && enabled_ == row.enabled_;
}

std::size_t LVMConcreteUserDirectoryUserViewModel::hash() const {
  std::size_t h = user_ ? user_->hash() : 0;
  if (displayName_) h ^= std::hash<std::string>{}(displayName_->stringValue());
  // Where a bool hashes to 0 or 1, both flags set give 1 ^ 2 = 3; without the shift they would
  // give 0, the same as neither. The name's range is left out, so rows that differ just there
  // share a hash, which is allowed.
  return h ^ std::hash<bool>{}(selected_) ^ (std::hash<bool>{}(enabled_) << 1);
}

std::string LVMConcreteUserDirectoryUserViewModel::description() const {
  return PFFormat("<%@: user=%@, displayName=%@, selected=%@, enabled=%@>", className(),
                  user_ ? user_->description() : std::string("(null)"),
                  displayName_ ? displayName_->stringValue() : std::string("(null)"), selected_ ? "1" : "0",
                  enabled_ ? "1" : "0");
}

// Shares the user and name objects with the original. With no delegate, select() on the copy does
// nothing until one is set.
std::shared_ptr<LVMConcreteUserDirectoryUserViewModel> LVMConcreteUserDirectoryUserViewModel::copy() const {
  return std::make_shared<LVMConcreteUserDirectoryUserViewModel>(user_, displayName_, selected_, enabled_);
}
