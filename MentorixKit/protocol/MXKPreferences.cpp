/*
 * Turns the raw values of the user-defaults primitive into typed settings. A named getter hands
 * its key to a typed reader, and the readers fetch through objectForKey(), which looks the
 * primitive up again at each call, so nothing is cached. A missing primitive or a value of the
 * wrong type reads as false, 0 or nothing. Some getters are gated as well: isInternal() or
 * useSampleData() must be true before their stored value counts.
 */
#include "MentorixKit/protocol/MXKPreferences.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKOSVariantPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKProcessPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "platform/foundation/PFRealConversion.h"

namespace {

// The keys from here to kKeepAliveCount get a value in registeredDefaults(). These texts are the
// names values are stored under, so changing one loses what was saved under the old name.
constexpr const char* kAgendasEnabled = "MXKAgendasEnabled";
constexpr const char* kEventFetchWakeInterval = "EventFetchWakeInterval";
constexpr const char* kEventFetchWakeDuration = "EventFetchWakeDuration";
constexpr const char* kConnectingClientTimeout = "ConnectingClientTimeout";
constexpr const char* kDisconnectedClientTimeout = "DisconnectedClientTimeout";
constexpr const char* kLoggingInClientTimeout = "LoggingInClientTimeout";
constexpr const char* kLoggingOutClientTimeout = "LoggingOutClientTimeout";
constexpr const char* kApplicationIdleTimeout = "ApplicationIdleTimeout";
constexpr const char* kMaxConcurrentConnections = "MaxConcurrentConnections";
constexpr const char* kAdaptiveWriteTimeout = "LSKMentorixAdaptiveWriteTimeout";
constexpr const char* kKeepAliveEnabled = "LSKMentorixKeepAliveEnabled";
constexpr const char* kKeepAliveDelay = "LSKMentorixKeepAliveDelay";
constexpr const char* kKeepAliveInterval = "LSKMentorixKeepAliveInterval";
constexpr const char* kKeepAliveCount = "LSKMentorixKeepAliveCount";

constexpr const char* kPreferLocalAgendas = "MXKAgendasPreferLocal";
constexpr const char* kOrderedCourseIdentifiers = "LSOrderedCourseIdentifiersUserDefaultsKey";
constexpr const char* kTreatAsExternalBuild = "LessonaryTreatAsExternalBuild";
constexpr const char* kDeviceConnectionManagerLogLevel = "MXKDeviceConnectionManagerLogLevel";

constexpr const char* kSpinVSMUpdatesForever = "MXKSpinVSMUpdatesForever";
constexpr const char* kDisableVSMClasses = "MXKDisableVSMClasses";
constexpr const char* kExpireAllCourses = "ExpireAllCourses";
constexpr const char* kExpireAllStudents = "ExpireAllStudents";
constexpr const char* kExpirationStrategy = "CERTIFICATE";

constexpr const char* kSamplePrimora = "MXKLessonaryShouldShowSamplePrimoraConfiguration";
// Names an environment variable, not a defaults key; see useSamplePrimoraData().
constexpr const char* kSamplePrimoraEnvironment = "UseSamplePrimoraData";
constexpr const char* kSampleDeskonApps = "MXKLessonaryShouldShowDeskonAppsInSampleConfiguration";
constexpr const char* kSampleAppLock = "MXKLessonaryShouldShowAppLockInSampleConfiguration";
constexpr const char* kSampleHideUserPhotos = "MXKLessonaryShouldHideUserPhotosInSampleConfiguration";
constexpr const char* kSampleAllSmartGroups = "MXKLessonaryShouldShowAllSmartGroupsInSampleConfiguration";
constexpr const char* kSampleBooks = "MXKLessonaryShouldShowBooksInSampleConfiguration";

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
  // The size test must come first: this form of std::equal takes no end for `b` and would read
  // past a shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, which a plain char
           // above 127 can be; hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Registration is tried only here. If the primitive is not installed yet, this object does not try
// again later, so install the primitives first.
MXKPreferences::MXKPreferences() {
  if (auto defaults = MXK::P()->userDefaults()) defaults->registerDefaults(registeredDefaults());
}

PFValue::Dictionary MXKPreferences::registeredDefaults() {
  // Literals match the getters' readers: reals such as 60.0 for doubleForKey(), integers such as
  // 250 for integerForKey(). A new key needs its constant, an entry here and a getter.
  return {
      {kAgendasEnabled, true},
      {kEventFetchWakeInterval, 60.0},
      {kEventFetchWakeDuration, 30.0},
      {kConnectingClientTimeout, 60.0},
      {kDisconnectedClientTimeout, 15.0},
      {kLoggingInClientTimeout, 60.0},
      {kLoggingOutClientTimeout, 15.0},
      {kApplicationIdleTimeout, 120.0},
      {kMaxConcurrentConnections, 250},
      {kAdaptiveWriteTimeout, 6},
      {kKeepAliveEnabled, true},
      {kKeepAliveDelay, 10},
      {kKeepAliveInterval, 5},
      {kKeepAliveCount, 5},
  };
}

// A null value stands for a missing primitive, so the typed readers need no check of their own and
// fall through to their zero result.
PFValue MXKPreferences::objectForKey(std::string_view key) const {
  auto defaults = MXK::P()->userDefaults();
  return defaults ? defaults->objectForKey(key) : PFValue();
}

// A boolean is a number here, as a stored YES/NO is.
bool MXKPreferences::boolForKey(std::string_view key) const {
  PFValue value = objectForKey(key);
  if (auto b = value.boolValue()) return *b;
  // Any nonzero number counts as true, 0.5 and -1 included; a string such as "YES" is no number
  // and reads as false.
  if (auto d = value.realValue()) return *d != 0.0;
  return false;
}

long MXKPreferences::integerForKey(std::string_view key) const {
  PFValue value = objectForKey(key);
  if (auto b = value.boolValue()) return *b ? 1 : 0;
  // Integers are returned before the real branch because a double cannot hold them all:
  // 9007199254740993 would come back as 9007199254740992.
  if (value.isInteger()) return static_cast<long>(*value.integerValue());
  // The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (auto d = value.realValue()) {
    // Out-of-range reals saturate rather than overflow; NaN reads as 0.
    if (auto cut = PFInt64ByTruncatingReal(*d)) return static_cast<long>(*cut);
    // A real such as 1e300 has no 64-bit cut and ends here. NaN fails both comparisons and so
    // reaches the 0.
    if (*d > 0) return std::numeric_limits<long>::max();
    if (*d < 0) return std::numeric_limits<long>::min();
    return 0;
  }
  return 0;
}

// A value of another type gives 0.0, not the registered default: text stored under
// ConnectingClientTimeout reads as 0.0 rather than 60.0.
double MXKPreferences::doubleForKey(std::string_view key) const {
  PFValue value = objectForKey(key);
  if (auto b = value.boolValue()) return *b ? 1.0 : 0.0;
  return value.realValue().value_or(0.0);
}

// Numbers are not turned into text; a stored 5 reads as nothing.
std::optional<std::string> MXKPreferences::stringForKey(std::string_view key) const {
  PFValue value = objectForKey(key);
  if (const std::string* s = value.stringValue()) return *s;
  return std::nullopt;
}

std::optional<PFValue::Array> MXKPreferences::arrayForKey(std::string_view key) const {
  PFValue value = objectForKey(key);
  // Returns a copy, since the pointer leads into the local `value`, which ends with this call.
  if (const PFValue::Array* a = value.arrayValue()) return *a;
  return std::nullopt;
}

bool MXKPreferences::objectsInSequenceAreKindOfClass(const PFValue::Array& sequence, PFValue::Type type) {
  return std::all_of(sequence.begin(), sequence.end(), [type](const PFValue& v) { return v.type() == type; });
}

bool MXKPreferences::agendasEnabled() const { return boolForKey(kAgendasEnabled); }
double MXKPreferences::eventLogFetcherWakeInterval() const { return doubleForKey(kEventFetchWakeInterval); }
double MXKPreferences::eventLogFetcherWakeDuration() const { return doubleForKey(kEventFetchWakeDuration); }
// Getter and key names differ in this group, so go by the constant when looking for a setting.
// Values come back without a range check; zero or a negative number reaches the caller as stored.
double MXKPreferences::clientConnectionTimeout() const { return doubleForKey(kConnectingClientTimeout); }
double MXKPreferences::disconnectedClientTimeout() const { return doubleForKey(kDisconnectedClientTimeout); }
double MXKPreferences::clientLogInTimeout() const { return doubleForKey(kLoggingInClientTimeout); }
double MXKPreferences::clientLogOutTimeout() const { return doubleForKey(kLoggingOutClientTimeout); }
double MXKPreferences::applicationIdleTimeout() const { return doubleForKey(kApplicationIdleTimeout); }
long MXKPreferences::maximumConcurrentConnections() const { return integerForKey(kMaxConcurrentConnections); }
long MXKPreferences::socketAdaptiveWriteTimeout() const { return integerForKey(kAdaptiveWriteTimeout); }
bool MXKPreferences::socketKeepAliveEnabled() const { return boolForKey(kKeepAliveEnabled); }
long MXKPreferences::socketKeepAliveDelay() const { return integerForKey(kKeepAliveDelay); }
long MXKPreferences::socketKeepAliveInterval() const { return integerForKey(kKeepAliveInterval); }
long MXKPreferences::socketKeepAliveCount() const { return integerForKey(kKeepAliveCount); }

bool MXKPreferences::preferLocalAgendas() const { return boolForKey(kPreferLocalAgendas); }

std::optional<std::vector<std::string>> MXKPreferences::orderedCourseIdentifiers() const {
  auto list = arrayForKey(kOrderedCourseIdentifiers);
  // This check is what allows the unchecked dereference below. A list such as ["a", 3] is refused
  // as a whole, while an empty list passes and returns an empty list, not nothing.
  if (!list || !objectsInSequenceAreKindOfClass(*list, PFValue::Type::String)) return std::nullopt;
  std::vector<std::string> identifiers;
  identifiers.reserve(list->size());
  for (const PFValue& v : *list) identifiers.push_back(*v.stringValue());
  return identifiers;
}

void MXKPreferences::removeOrderedCourseIdentifiers() const {
  // Clears by setting a null value, after which orderedCourseIdentifiers() finds no array. Setting
  // an empty list instead would still read back as a list.
  if (auto defaults = MXK::P()->userDefaults()) defaults->setObjectForKey(PFValue(), kOrderedCourseIdentifiers);
}

void MXKPreferences::setOrderedCourseIdentifiers(const std::vector<std::string>& identifiers) const {
  auto defaults = MXK::P()->userDefaults();
  // Without the primitive the new order is dropped, and the caller is not told.
  if (!defaults) return;
  PFValue::Array list(identifiers.begin(), identifiers.end());
  defaults->setObjectForKey(PFValue(std::move(list)), kOrderedCourseIdentifiers);
}

bool MXKPreferences::treatAsExternalBuild() const { return boolForKey(kTreatAsExternalBuild); }

// The key is read as a boolean, so the level is 0 or 1; a stored 3 gives 1.
unsigned long MXKPreferences::deviceConnectionManagerLogLevel() const {
  return boolForKey(kDeviceConnectionManagerLogLevel) ? 1 : 0;
}

bool MXKPreferences::isInternal() const {
  // Tested before the OS variant, so this key can make an internal build act as an external one
  // but cannot do the reverse. With no variant primitive the answer is false too.
  if (treatAsExternalBuild()) return false;
  auto variant = MXK::P()->OSVariant();
  return variant && variant->isSubsystemInternal(MXKLibraryBundleIdentifier);
}

// Outside an internal build the stored value is not even read, so a leftover setting has no effect
// there.
bool MXKPreferences::internalBoolForKey(std::string_view key) const { return isInternal() && boolForKey(key); }

bool MXKPreferences::spinVSMUpdatesForever() const { return internalBoolForKey(kSpinVSMUpdatesForever); }
bool MXKPreferences::disableVSMClasses() const { return internalBoolForKey(kDisableVSMClasses); }
bool MXKPreferences::expireAllCourses() const { return internalBoolForKey(kExpireAllCourses); }
bool MXKPreferences::expireAllStudents() const { return internalBoolForKey(kExpireAllStudents); }

std::optional<std::string> MXKPreferences::expirationStrategy() const {
  // Gives nothing in an external build even if a strategy is stored, which also turns off both
  // identity getters below.
  if (!isInternal()) return std::nullopt;
  return stringForKey(kExpirationStrategy);
}

// The whole word must match, ignoring ASCII case: "EXPIRE" equals "expire", but "expired" does
// not. One stored word can therefore satisfy only one of the two getters below.
bool MXKPreferences::expirationStrategyIs(std::string_view word) const {
  auto strategy = expirationStrategy();
  return strategy && equalsIgnoringASCIICase(*strategy, word);
}

bool MXKPreferences::expireMentorixIdentity() const { return expirationStrategyIs("expire"); }
bool MXKPreferences::forceStageMentorixIdentity() const { return expirationStrategyIs("stage"); }

bool MXKPreferences::sampleBoolForKey(std::string_view key) const { return useSampleData() && boolForKey(key); }

bool MXKPreferences::useSamplePrimoraData() const {
  if (!useSampleData()) return false;
  if (boolForKey(kSamplePrimora)) return true;
  auto process = MXK::P()->process();
  // Only the variable's presence counts, so setting it to "0" turns the data on as well. Either
  // this or the defaults key is enough once sample data is in use.
  return process && process->environment().count(kSamplePrimoraEnvironment) > 0;
}

bool MXKPreferences::showDeskonAppsInSampleData() const { return sampleBoolForKey(kSampleDeskonApps); }
bool MXKPreferences::showAppLockInSampleData() const { return sampleBoolForKey(kSampleAppLock); }
bool MXKPreferences::hideUserPhotosInSampleData() const { return sampleBoolForKey(kSampleHideUserPhotos); }
bool MXKPreferences::showAllSmartGroupsInSampleData() const { return sampleBoolForKey(kSampleAllSmartGroups); }
// False can also mean that sample data is off, so a caller that hides the books app must test
// useSampleData() too, as MXKNavigableBundleIdentifiers() does.
bool MXKPreferences::showBooksInSampleData() const { return sampleBoolForKey(kSampleBooks); }
