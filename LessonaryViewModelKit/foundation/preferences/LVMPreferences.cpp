#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"

#include <functional>
#include <utility>

#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"

namespace {

// How each stored type meets the store: what reads as it, and what it is
// written as. Anything else under the key reads as empty and stays stored
// until a write replaces or removes it.
template <class Value>
struct StoredKind;

template <>
struct StoredKind<std::string> {
  static std::optional<std::string> read(const PFValue& v) {
    return v.stringValue() ? std::optional<std::string>(*v.stringValue()) : std::nullopt;
  }
  static PFValue write(const std::string& v) { return PFValue(v); }
};

template <>
struct StoredKind<double> {
  static std::optional<double> read(const PFValue& v) { return v.realValue(); }
  static PFValue write(double v) { return PFValue(v); }
};

template <>
struct StoredKind<bool> {
  static std::optional<bool> read(const PFValue& v) { return v.boolValue(); }
  static PFValue write(bool v) { return PFValue(v); }
};

template <>
struct StoredKind<std::int64_t> {
  static std::optional<std::int64_t> read(const PFValue& v) { return v.isInteger() ? v.integerValue() : std::nullopt; }
  static PFValue write(std::int64_t v) { return PFValue(v); }
};

template <>
struct StoredKind<LVMPreferences::Paths> {
  static std::optional<LVMPreferences::Paths> read(const PFValue& v) {
    const PFValue::Dictionary* entries = v.dictionaryValue();
    if (!entries) return std::nullopt;
    LVMPreferences::Paths paths;
    for (const auto& [key, value] : *entries) {
      if (!value.stringValue()) return std::nullopt;  // not a dictionary of strings
      paths.emplace(key, *value.stringValue());
    }
    return paths;
  }
  static PFValue write(const LVMPreferences::Paths& paths) {
    PFValue::Dictionary entries;
    for (const auto& [key, value] : paths) entries.emplace(key, PFValue(value));
    return PFValue(std::move(entries));
  }
};

// The sort order's stored form: PFValue itself, checked by the transformation.
template <>
struct StoredKind<PFValue> {
  static std::optional<PFValue> read(const PFValue& v) {
    return v.isDictionary() ? std::optional<PFValue>(v) : std::nullopt;
  }
  static PFValue write(const PFValue& v) { return v; }
};

template <class Value>
class LVMUserDefaultsPreference : public LVMPreference<Value> {
 public:
  explicit LVMUserDefaultsPreference(std::string key) : key_(std::move(key)) {}
  std::optional<Value> value() const override { return StoredKind<Value>::read(store()->objectForKey(key_)); }
  void setValue(std::optional<Value> value) override {
    store()->setObjectForKey(value ? StoredKind<Value>::write(*value) : PFValue(), key_);
  }

 private:
  // Taken afresh at each access: the app may set the library up again.
  static std::shared_ptr<MXKUserDefaultsPrimitives> store() {
    auto store = MXK::P()->userDefaults();
    PF_ASSERT(store != nullptr, "%@", "The primitives have no user defaults");
    return store;
  }
  std::string key_;
};

// Writes only a change.
template <class Value>
class LVMDebouncedPreference : public LVMPreference<Value> {
 public:
  explicit LVMDebouncedPreference(std::shared_ptr<LVMPreference<Value>> underlying)
      : underlyingPreference_(std::move(underlying)) {}
  std::optional<Value> value() const override { return underlyingPreference_->value(); }
  void setValue(std::optional<Value> value) override {
    if (underlyingPreference_->value() == value) return;
    underlyingPreference_->setValue(std::move(value));
  }

 private:
  std::shared_ptr<LVMPreference<Value>> underlyingPreference_;
};

template <class Stored, class Presented>
class LVMTransformedPreference : public LVMPreference<Presented> {
 public:
  LVMTransformedPreference(std::shared_ptr<LVMPreference<Stored>> underlying,
                           std::function<std::optional<Presented>(const Stored&)> destinationTypeGenerator,
                           std::function<std::optional<Stored>(const Presented&)> sourceTypeGenerator)
      : underlyingPreference_(std::move(underlying)),
        destinationTypeGenerator_(std::move(destinationTypeGenerator)),
        sourceTypeGenerator_(std::move(sourceTypeGenerator)) {}
  std::optional<Presented> value() const override {
    std::optional<Stored> stored = underlyingPreference_->value();
    return stored ? destinationTypeGenerator_(*stored) : std::nullopt;
  }
  void setValue(std::optional<Presented> value) override {
    underlyingPreference_->setValue(value ? sourceTypeGenerator_(*value) : std::nullopt);
  }

 private:
  std::shared_ptr<LVMPreference<Stored>> underlyingPreference_;
  std::function<std::optional<Presented>(const Stored&)> destinationTypeGenerator_;
  std::function<std::optional<Stored>(const Presented&)> sourceTypeGenerator_;
};

template <class Value>
class LVMValidatedPreference : public LVMPreference<Value> {
 public:
  LVMValidatedPreference(std::shared_ptr<LVMPreference<Value>> underlying, std::function<bool(const Value&)> validator)
      : underlyingPreference_(std::move(underlying)), validator_(std::move(validator)) {}
  std::optional<Value> value() const override {
    std::optional<Value> value = underlyingPreference_->value();
    return value && validator_(*value) ? value : std::nullopt;
  }
  void setValue(std::optional<Value> value) override {
    if (value && !validator_(*value)) return;  // refused: the stored value stays
    underlyingPreference_->setValue(std::move(value));
  }

 private:
  std::shared_ptr<LVMPreference<Value>> underlyingPreference_;
  std::function<bool(const Value&)> validator_;
};

template <class Value>
std::shared_ptr<LVMPreference<Value>> debouncedUserDefault(std::string key) {
  return std::make_shared<LVMDebouncedPreference<Value>>(std::make_shared<LVMUserDefaultsPreference<Value>>(std::move(key)));
}

}  // namespace

LVMPreferences::LVMPreferences()
    : homeSidebarSelection_(std::make_shared<LVMTransformedPreference<std::string, LVMHomeSidebarItemID>>(
          debouncedUserDefault<std::string>("homeSidebarSelection"),
          [](const std::string& raw) { return LVMHomeSidebarItemIDWithRawValue(raw); },
          [](const LVMHomeSidebarItemID& id) { return std::optional<std::string>(LVMHomeSidebarItemIDRawValue(id)); })),
      homeSidebarWidth_(std::make_shared<LVMValidatedPreference<double>>(
          std::make_shared<LVMValidatedPreference<double>>(debouncedUserDefault<double>("homeSidebarWidth"),
                                                           [](const double& width) { return width > 0; }),
          [](const double&) { return MXK::P()->platform()->isDeskonKestrix(); })),
      allowsAgendaEviction_(debouncedUserDefault<bool>("allowsAgendaEviction")),
      agendaEditorPaths_(debouncedUserDefault<Paths>("agendaEditorPathsByWindowPersistentIdentifier")),
      agendaBrowserSortDescriptor_(std::make_shared<LVMTransformedPreference<PFValue, LVMStoredSortDescriptor>>(
          debouncedUserDefault<PFValue>("agendaBrowserSortDescriptor"),
          [](const PFValue& stored) { return LVMStoredSortDescriptor::descriptorWithPropertyListValue(stored); },
          [](const LVMStoredSortDescriptor& descriptor) {
            return std::optional<PFValue>(descriptor.propertyListValue());
          })),
      agendaBrowserViewMode_(std::make_shared<LVMTransformedPreference<std::int64_t, LVMAgendaBrowserViewMode>>(
          debouncedUserDefault<std::int64_t>("agendaBrowserViewMode"),
          [](const std::int64_t& raw) { return LVMAgendaBrowserViewModeWithRawValue(raw); },
          [](const LVMAgendaBrowserViewMode& mode) {
            return std::optional<std::int64_t>(static_cast<std::int64_t>(mode));
          })) {}

void LVMPreferences::setAgendaBrowserSortDescriptor(std::shared_ptr<LVMPreference<LVMStoredSortDescriptor>> preference) {
  PF_PARAMETER_ASSERT(preference != nullptr);
  agendaBrowserSortDescriptor_ = std::move(preference);
}

void LVMPreferences::setAgendaBrowserViewMode(std::shared_ptr<LVMPreference<LVMAgendaBrowserViewMode>> preference) {
  PF_PARAMETER_ASSERT(preference != nullptr);
  agendaBrowserViewMode_ = std::move(preference);
}
