/*
 * Builds, compares and serialises an agenda action that leads students to a web page or to a place
 * inside an app. An action starts from explicit values, from a dictionary through
 * initWithDictionary, or from a coder, and goes out again through dictionaryValue or
 * encodeWithCoder. The dictionary reader is strict and returns null when a required entry cannot
 * be read, while the coder constructor fills gaps with defaults. The target group travels under
 * "group" in the dictionary form but under "targetGroup" in the coded form.
 */
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFUUID.h"

PF_REGISTER_CLASS(MXKNavigateAgendaAction, MXKAgendaAction);
PF_REGISTER_CLASS(MXKMutableNavigateAgendaAction, MXKNavigateAgendaAction);

namespace {
// The names down to kHandlers serve both the dictionary and the coder, so renaming one makes data
// written earlier unreadable in both forms.
constexpr const char* kItemName = "itemName";
constexpr const char* kBookName = "bookName";
constexpr const char* kApplicationName = "applicationName";
constexpr const char* kURL = "URL";
constexpr const char* kContextPath = "gradekitContextPath";
constexpr const char* kLockInApp = "lockInApp";
constexpr const char* kHandlers = "handlingBundleIdentifiers";
constexpr const char* kGroup = "group";
constexpr const char* kTargetGroup = "targetGroup";

// An empty vector still gives an array value, so the two list keys are written even when there is
// nothing in them; initWithDictionary rejects a dictionary from which it cannot read those lists.
PFValue stringArray(const std::vector<std::string>& strings) {
  PFValue::Array array;
  array.reserve(strings.size());
  for (const auto& text : strings) array.emplace_back(text);
  return PFValue(std::move(array));
}

// Lenient reader for the coder path: a missing array gives an empty vector, and an element that is
// not a string is skipped while the rest keep their order.
std::vector<std::string> decodedStrings(PFCoder& coder, const char* key) {
  std::vector<std::string> strings;
  auto array = coder.decodeArrayOfClasses({PFStringClassName}, key);
  if (!array) return strings;
  for (const auto& element : *array)
    if (auto* text = element.stringValue()) strings.push_back(*text);
  return strings;
}

// Text for descriptions only: "a" and "b" give "(a, b)", and an empty list gives "()".
std::string joined(const std::vector<std::string>& strings) {
  std::string text = "(";
  for (std::size_t i = 0; i < strings.size(); ++i) text += (i ? ", " : "") + strings[i];
  return text + ")";
}

// Multiplying by 31 before each addition makes the order count, as it does in the vector
// comparison of isEqual. Element hashes 5 and 7 give 5 * 31 + 7 = 162, the reverse order gives 7 *
// 31 + 5 = 222, and an empty list gives 0.
std::size_t hashStrings(const std::vector<std::string>& strings) {
  std::size_t hash = 0;
  for (const auto& text : strings) hash = hash * 31 + MXKHashString(text);
  return hash;
}
}  // namespace

MXKNavigateAgendaAction::MXKNavigateAgendaAction() : MXKNavigateAgendaAction(PFUUID::UUID().UUIDString()) {}

// The group starts as a default-built descriptor and not as null, so dictionaryValue writes a
// "group" entry for a new action too.
MXKNavigateAgendaAction::MXKNavigateAgendaAction(std::string identifier)
    : MXKNavigateAgendaAction(std::move(identifier), "", std::nullopt, "", std::nullopt, {}, false, {},
                              std::make_shared<MXKAgendaActionTargetGroupDescriptor>()) {}

// Takes its own copy of the group, so what the caller later does with its descriptor does not
// reach the action. A null descriptor is accepted and stays null.
MXKNavigateAgendaAction::MXKNavigateAgendaAction(std::string identifier, std::string itemName,
                                                 std::optional<std::string> bookName, std::string applicationName,
                                                 std::optional<PFURL> URL, std::vector<std::string> gradekitContextPath,
                                                 bool lockInApp, std::vector<std::string> handlingBundleIdentifiers,
                                                 const MXKAgendaActionTargetGroupDescriptorRef& targetGroupDescriptor)
    : MXKAgendaAction(std::move(identifier)),
      itemName_(std::move(itemName)),
      bookName_(std::move(bookName)),
      applicationName_(std::move(applicationName)),
      URL_(std::move(URL)),
      gradekitContextPath_(std::move(gradekitContextPath)),
      lockInApp_(lockInApp),
      handlingBundleIdentifiers_(std::move(handlingBundleIdentifiers)),
      targetGroup_(targetGroupDescriptor ? targetGroupDescriptor->copy() : nullptr) {}

// Shares the group pointer instead of copying the descriptor. That is enough because
// setTargetGroup swaps the pointer and leaves the old descriptor untouched, so a change on one
// action does not show in the other.
MXKNavigateAgendaAction::MXKNavigateAgendaAction(const MXKNavigateAgendaAction& action)
    : MXKAgendaAction(action),
      itemName_(action.itemName_),
      bookName_(action.bookName_),
      applicationName_(action.applicationName_),
      URL_(action.URL_),
      gradekitContextPath_(action.gradekitContextPath_),
      lockInApp_(action.lockInApp_),
      handlingBundleIdentifiers_(action.handlingBundleIdentifiers_),
      targetGroup_(action.targetGroup_) {}

// Hands the source dictionary to the base and leaves this class's own fields at their defaults,
// with a null group. initWithDictionary has to fill them before the action is given out.
MXKNavigateAgendaAction::MXKNavigateAgendaAction(PFValue::Dictionary dictionary, std::string identifier)
    : MXKAgendaAction(std::move(dictionary), std::move(identifier)) {}

// Missing names become empty strings, a missing lock flag becomes false, and a missing book stays
// absent, so this constructor never refuses an archive on account of this class's fields.
MXKNavigateAgendaAction::MXKNavigateAgendaAction(PFCoder& coder)
    : MXKAgendaAction(coder),
      itemName_(coder.decodeStringForKey(kItemName).value_or("")),
      bookName_(coder.decodeStringForKey(kBookName)),
      applicationName_(coder.decodeStringForKey(kApplicationName).value_or("")),
      URL_(coder.decodeURLForKey(kURL)),
      gradekitContextPath_(decodedStrings(coder, kContextPath)),
      lockInApp_(MXKNumberBool(coder.decodeNumberForKey(kLockInApp)).value_or(false)),
      handlingBundleIdentifiers_(decodedStrings(coder, kHandlers)),
      targetGroup_(coder.decodeObjectOfClass<MXKAgendaActionTargetGroupDescriptor>(kTargetGroup)) {}

// Reads and checks the entries before it creates the action, so a failure returns null and leaves
// no half-filled object. Only the book name and the URL may be missing; the names, both lists, the
// lock flag, the group and the identifier are required.
std::shared_ptr<MXKNavigateAgendaAction> MXKNavigateAgendaAction::initWithDictionary(
    const PFValue::Dictionary& dictionary) {
  auto* itemName = MXKDictionaryString(dictionary, kItemName);
  if (!itemName) return nullptr;
  auto* bookName = MXKDictionaryString(dictionary, kBookName);
  auto* applicationName = MXKDictionaryString(dictionary, kApplicationName);
  if (!applicationName) return nullptr;
  std::optional<PFURL> URL;
  if (auto* text = MXKDictionaryString(dictionary, kURL)) URL = PFURL::URLWithString(*text);
  auto contextPath = MXKDictionaryStringArray(dictionary, kContextPath);
  if (!contextPath) return nullptr;
  auto lockInApp = MXKDictionaryBool(dictionary, kLockInApp);
  if (!lockInApp) return nullptr;
  auto handlers = MXKDictionaryStringArray(dictionary, kHandlers);
  if (!handlers) return nullptr;
  auto group = MXKTargetGroupFromActionDictionary(dictionary);
  if (!group) return nullptr;
  auto* identifier = identifierInDictionary(dictionary);
  if (!identifier) return nullptr;
  // Plain new is used because the constructor is protected and std::make_shared could not call it.
  std::shared_ptr<MXKNavigateAgendaAction> action(new MXKNavigateAgendaAction(dictionary, *identifier));
  action->itemName_ = *itemName;
  if (bookName) action->bookName_ = *bookName;
  action->applicationName_ = *applicationName;
  action->URL_ = std::move(URL);
  action->gradekitContextPath_ = std::move(*contextPath);
  action->lockInApp_ = *lockInApp;
  action->handlingBundleIdentifiers_ = std::move(*handlers);
  action->targetGroup_ = std::move(group);
  return action;
}

// Starts from the base dictionary and lays the current fields over it, so a value changed by a
// setter wins over an entry of the same name that the base supplies.
PFValue::Dictionary MXKNavigateAgendaAction::dictionaryValue() const {
  auto dictionary = MXKAgendaAction::dictionaryValue();
  dictionary.insert_or_assign(kItemName, itemName_);
  dictionary.insert_or_assign(kApplicationName, applicationName_);
  dictionary.insert_or_assign(kContextPath, stringArray(gradekitContextPath_));
  dictionary.insert_or_assign(kLockInApp, lockInApp_);
  dictionary.insert_or_assign(kHandlers, stringArray(handlingBundleIdentifiers_));
  // An absent optional field needs an erase, not just a skipped write: otherwise an entry already
  // in the base dictionary would survive after the field was cleared.
  if (targetGroup_)
    dictionary.insert_or_assign(kGroup, targetGroup_->dictionaryValue());
  else
    dictionary.erase(kGroup);
  if (bookName_)
    dictionary.insert_or_assign(kBookName, *bookName_);
  else
    dictionary.erase(kBookName);
  // Text that could not be turned into a URL was read as no URL, so its entry is removed here as
  // well.
  if (URL_)
    dictionary.insert_or_assign(kURL, URL_->absoluteString());
  else
    dictionary.erase(kURL);
  return dictionary;
}

// Names the immutable class outright, so calling it on a mutable action gives an immutable one
// with the same fields.
std::shared_ptr<MXKAgendaAction> MXKNavigateAgendaAction::copy() const {
  return std::make_shared<MXKNavigateAgendaAction>(*this);
}

std::shared_ptr<MXKAgendaAction> MXKNavigateAgendaAction::mutableCopy() const {
  return std::make_shared<MXKMutableNavigateAgendaAction>(*this);
}

// The keys must match those read by the coder constructor. A missing book or URL is left out
// altogether, which that constructor reads back as absent and not as empty text.
void MXKNavigateAgendaAction::encodeWithCoder(PFCoder& coder) const {
  MXKAgendaAction::encodeWithCoder(coder);
  coder.encodeValue(itemName_, kItemName);
  if (bookName_) coder.encodeValue(*bookName_, kBookName);
  coder.encodeValue(applicationName_, kApplicationName);
  if (URL_) coder.encodeValue(*URL_, kURL);
  coder.encodeValue(stringArray(gradekitContextPath_), kContextPath);
  coder.encodeValue(lockInApp_, kLockInApp);
  coder.encodeValue(stringArray(handlingBundleIdentifiers_), kHandlers);
  coder.encodeObject(targetGroup_, kTargetGroup);
}

// The base comparison runs first and ends the check early. The cast then accepts the mutable
// subclass too, so the cast itself does not separate a mutable action from an immutable one; both
// lists must match in order.
bool MXKNavigateAgendaAction::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (!MXKAgendaAction::isEqual(other)) return false;
  auto* action = dynamic_cast<const MXKNavigateAgendaAction*>(&other);
  return action && itemName_ == action->itemName_ && bookName_ == action->bookName_ &&
         applicationName_ == action->applicationName_ && URL_ == action->URL_ &&
         gradekitContextPath_ == action->gradekitContextPath_ && lockInApp_ == action->lockInApp_ &&
         handlingBundleIdentifiers_ == action->handlingBundleIdentifiers_ &&
         PFObjectsEqual(targetGroup_, action->targetGroup_);
}

// Takes in the same fields isEqual compares here; a field added to one belongs in the other, and a
// field hashed but not compared would give equal actions different hashes. XOR ignores position,
// so swapping the item and application names gives the same hash and isEqual has to tell such
// actions apart.
std::size_t MXKNavigateAgendaAction::hash() const {
  return MXKAgendaAction::hash() ^ MXKHashString(itemName_) ^ (bookName_ ? MXKHashString(*bookName_) : 0) ^
         MXKHashString(applicationName_) ^ (URL_ ? MXKHashString(URL_->absoluteString()) : 0) ^
         hashStrings(gradekitContextPath_) ^ std::hash<bool>()(lockInApp_) ^ hashStrings(handlingBundleIdentifiers_) ^
         MXKHashObject(targetGroup_.get());
}

// Meant for reading, not for parsing back: an absent book and a book really named "(null)" look
// alike.
std::vector<std::pair<std::string, std::string>> MXKNavigateAgendaAction::descriptionProperties() const {
  return {{"itemName", itemName_},
          {"bookName", bookName_.value_or("(null)")},
          {"applicationName", applicationName_},
          {"URL", URL_ ? URL_->absoluteString() : "(null)"},
          {"gradekitContextPath", joined(gradekitContextPath_)},
          {"lockInApp", lockInApp_ ? "1" : "0"},
          {"handlingBundleIdentifiers", joined(handlingBundleIdentifiers_)},
          {"targetGroup", MXKModelDescriptionOf(targetGroup_.get())}};
}

// Stores a copy, as the constructor does; null clears the group, and dictionaryValue then drops
// "group".
void MXKMutableNavigateAgendaAction::setTargetGroup(const MXKAgendaActionTargetGroupDescriptorRef& targetGroup) {
  targetGroup_ = targetGroup ? targetGroup->copy() : nullptr;
}
