#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitEnabledApplication.h"

#include <functional>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKGradekitContextNode.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(LVMConcreteGradekitEnabledApplication, PFObject);

namespace {
std::string joinedPath(const std::vector<std::string>& path) {
  std::string joined;
  for (std::size_t i = 0; i < path.size(); ++i) joined += (i ? "/" : "") + path[i];
  return joined;
}
}  // namespace

LVMGradekitShareableItem::LVMGradekitShareableItem(const MXKGradekitContextNode& node) : context_(node.context()) {
  if (!context_) context_ = std::make_shared<GKTContext>();
  if (node.childNodes()) {
    for (const auto& child : *node.childNodes()) {
      if (child) subItems_.push_back(std::make_shared<LVMGradekitShareableItem>(*child));
    }
  }
}

void LVMGradekitShareableItem::setSubItems(std::vector<std::shared_ptr<LVMGradekitShareableItem>> subItems) {
  willChangeValueForKey("subItems");
  subItems_ = std::move(subItems);
  didChangeValueForKey("subItems");
}

const LVMObservableKeyTable& LVMGradekitShareableItem::observableKeys() {
  using Item = LVMGradekitShareableItem;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Item>().key("subItems", &Item::subItems).done("LVMGradekitShareableItem");
  return table;
}

PFValue LVMGradekitShareableItem::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMGradekitShareableItem::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

std::string LVMGradekitShareableItem::name() const { return context_->title(); }
std::string LVMGradekitShareableItem::detail() const { return nameOfGradekitContextType(context_->type()); }
std::optional<PFURL> LVMGradekitShareableItem::webURL() const { return context_->universalLinkURL(); }
std::vector<std::string> LVMGradekitShareableItem::path() const { return context_->identifierPath(); }
std::string LVMGradekitShareableItem::applicationBundleIdentifier() const { return context_->appIdentifier(); }

std::shared_ptr<MXKImage> LVMGradekitShareableItem::image() {
  if (!imageMade_) {
    imageMade_ = true;
    image_ = imageForGradekitContextType(context_->type());
  }
  return image_;
}

bool LVMGradekitShareableItem::isDisabled() const { return !webURL() && path().empty() && subItems_.empty(); }

std::string LVMGradekitShareableItem::nameOfGradekitContextType(std::int64_t type) {
  static const char* const names[] = {"Chapter", "Section", "Level",    "Page",  "Task",  "Challenge", "Quiz",
                                      "Exercise", "Lesson", "Book",     "Game",  "Document", "Audio", "Video"};
  if (type >= 2 && type <= 15) return names[type - 2];
  return "Document";
}

std::shared_ptr<MXKImage> LVMGradekitShareableItem::imageForGradekitContextType(std::int64_t type) {
  return MXKImages::mentorixKitImageNamed("GKT" + nameOfGradekitContextType(type) + "Icon");
}

bool LVMGradekitShareableItem::isEqual(const PFObject& other) const {
  if (&other == this) return true;
  if (typeid(other) != typeid(*this)) return false;
  return joinedPath(path()) == joinedPath(static_cast<const LVMGradekitShareableItem&>(other).path());
}

std::size_t LVMGradekitShareableItem::hash() const { return std::hash<std::string>{}(joinedPath(path())); }

LVMConcreteGradekitEnabledApplication::LVMConcreteGradekitEnabledApplication(const MXKGradekitContextNode& node,
                                                                             std::shared_ptr<MXKApplication> application)
    : application_(std::move(application)), context_(node.context()) {
  if (node.childNodes()) {
    for (const auto& child : *node.childNodes()) {
      if (child) items_.push_back(std::make_shared<LVMGradekitShareableItem>(*child));
    }
  }
}

void LVMConcreteGradekitEnabledApplication::setGradekitShareableItems(std::vector<LVMGradekitShareableItemRef> items) {
  willChangeValueForKey("gradekitShareableItems");
  items_ = std::move(items);
  didChangeValueForKey("gradekitShareableItems");
}

const LVMObservableKeyTable& LVMConcreteGradekitEnabledApplication::observableKeys() {
  using Application = LVMConcreteGradekitEnabledApplication;
  static const LVMObservableKeyTable table = LVMObservableKeyList<Application>()
                                                 .key("gradekitShareableItems", &Application::gradekitShareableItems)
                                                 .done("LVMConcreteGradekitEnabledApplication");
  return table;
}

PFValue LVMConcreteGradekitEnabledApplication::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteGradekitEnabledApplication::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

LVMConcreteGradekitEnabledApplication::LVMConcreteGradekitEnabledApplication(PFCoder& coder)
    : application_(coder.decodeObjectOfClass<MXKApplication>("application")),
      context_(coder.decodeObjectOfClass<GKTContext>("gradekitContext")) {}

void LVMConcreteGradekitEnabledApplication::encodeWithCoder(PFCoder& coder) const {
  if (context_) coder.encodeObject(context_, "gradekitContext");
  if (application_) coder.encodeObject(application_, "application");
}

const std::set<std::string>& LVMConcreteGradekitEnabledApplication::excludedBundleIdentifiers() {
  static const std::set<std::string> excluded{MXKBooksBundleIdentifierTabrix, MXKBooksBundleIdentifierVarnix};
  return excluded;
}
