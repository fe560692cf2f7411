#pragma once
// An app of this computer that publishes progress contexts: its record
// paired with its root context and one shareable item per context below it.
// Archived (into the user defaults, as the provider's cache) with its
// context and record only: a decoded app has no items until the next fetch.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFValue.h"
#include "platform/gradekit/GKTContext.h"

class MXKApplication;
class MXKGradekitContextNode;
class MXKImage;

// A Gradekit context as a place the students can be sent to; "subItems" is
// observable (observableKeys() in the .cpp).
class LVMGradekitShareableItem : public PFObject, public PFObservable {
 public:
  explicit LVMGradekitShareableItem(const MXKGradekitContextNode& node);

  const GKTContextRef& gradekitContext() const { return context_; }
  const std::vector<std::shared_ptr<LVMGradekitShareableItem>>& subItems() const { return subItems_; }
  void setSubItems(std::vector<std::shared_ptr<LVMGradekitShareableItem>> subItems);
  std::string name() const;
  std::string detail() const;
  std::optional<PFURL> webURL() const;
  std::vector<std::string> path() const;
  std::string applicationBundleIdentifier() const;
  // The context type's image, made once.
  std::shared_ptr<MXKImage> image();
  bool isDisabled() const;

  // "GKT<type name>Icon" of the model library's images.
  static std::shared_ptr<MXKImage> imageForGradekitContextType(std::int64_t type);
  static std::string nameOfGradekitContextType(std::int64_t type);

  // Items of the same path are the same place, whatever their titles.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  GKTContextRef context_;
  std::vector<std::shared_ptr<LVMGradekitShareableItem>> subItems_;
  bool imageMade_ = false;
  std::shared_ptr<MXKImage> image_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
using LVMGradekitShareableItemRef = std::shared_ptr<LVMGradekitShareableItem>;

class LVMGradekitEnabledApplication {
 public:
  virtual ~LVMGradekitEnabledApplication() = default;
  virtual const std::shared_ptr<MXKApplication>& application() const = 0;
  virtual const std::vector<LVMGradekitShareableItemRef>& gradekitShareableItems() const = 0;
  // Observation of "gradekitShareableItems".
  virtual PFObservable& observable() = 0;
};

class LVMConcreteGradekitEnabledApplication : public PFObject,
                                              public PFObservable,
                                              public LVMGradekitEnabledApplication {
 public:
  LVMConcreteGradekitEnabledApplication(const MXKGradekitContextNode& node, std::shared_ptr<MXKApplication> application);
  explicit LVMConcreteGradekitEnabledApplication(PFCoder& coder);
  void encodeWithCoder(PFCoder& coder) const override;
  bool supportsSecureCoding() const override { return true; }

  const std::shared_ptr<MXKApplication>& application() const override { return application_; }
  const std::vector<LVMGradekitShareableItemRef>& gradekitShareableItems() const override { return items_; }
  void setGradekitShareableItems(std::vector<LVMGradekitShareableItemRef> items);
  PFObservable& observable() override { return *this; }
  const GKTContextRef& gradekitContext() const { return context_; }

  // The books app of both platforms, which the Navigate picker leaves out.
  static const std::set<std::string>& excludedBundleIdentifiers();

  // "gradekitShareableItems" (observableKeys() in the .cpp).
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  std::shared_ptr<MXKApplication> application_;
  GKTContextRef context_;
  std::vector<LVMGradekitShareableItemRef> items_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
using LVMConcreteGradekitEnabledApplicationRef = std::shared_ptr<LVMConcreteGradekitEnabledApplication>;
