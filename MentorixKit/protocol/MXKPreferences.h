#pragma once
// Typed access to every user-defaults key of the library. Creating it
// registers the defaults below with the user-defaults primitive; every read
// asks the primitive afresh, so a changed default counts at the next read.
// No state of its own: safe from any thread as far as the primitive is.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

// The identifier under which the OS-variant primitive is asked whether this
// is an internal build of the library.
inline constexpr const char* MXKLibraryBundleIdentifier = "com.vorel.MentorixKit";

class MXKPreferences : public PFObject {
 public:
  MXKPreferences();

  // The defaults registered at creation (14 keys).
  static PFValue::Dictionary registeredDefaults();

  // --- Registered keys ---
  bool agendasEnabled() const;
  double eventLogFetcherWakeInterval() const;
  double eventLogFetcherWakeDuration() const;
  double clientConnectionTimeout() const;
  double disconnectedClientTimeout() const;
  double clientLogInTimeout() const;
  double clientLogOutTimeout() const;
  double applicationIdleTimeout() const;
  long maximumConcurrentConnections() const;
  long socketAdaptiveWriteTimeout() const;
  bool socketKeepAliveEnabled() const;
  long socketKeepAliveDelay() const;
  long socketKeepAliveInterval() const;
  long socketKeepAliveCount() const;

  // --- Keys without a default ---
  bool preferLocalAgendas() const;
  // Nothing when unset or when any element is not a string.
  std::optional<std::vector<std::string>> orderedCourseIdentifiers() const;
  // Stores the list as given, an empty one too.
  void setOrderedCourseIdentifiers(const std::vector<std::string>& identifiers) const;
  void removeOrderedCourseIdentifiers() const;
  bool treatAsExternalBuild() const;
  unsigned long deviceConnectionManagerLogLevel() const;

  // --- Internal builds only (NO or nothing otherwise) ---
  bool isInternal() const;
  bool spinVSMUpdatesForever() const;
  bool disableVSMClasses() const;
  bool expireAllCourses() const;
  bool expireAllStudents() const;
  std::optional<std::string> expirationStrategy() const;
  bool expireMentorixIdentity() const;
  bool forceStageMentorixIdentity() const;

  // --- Sample data (never used in this system) ---
  bool useSampleData() const { return false; }
  bool useSamplePrimoraData() const;
  bool showDeskonAppsInSampleData() const;
  bool showAppLockInSampleData() const;
  bool hideUserPhotosInSampleData() const;
  bool showAllSmartGroupsInSampleData() const;
  bool showBooksInSampleData() const;

  // --- Typed reads: numbers only for the scalars, strings and lists only
  // for the others; anything else reads as zero or nothing. ---
  bool boolForKey(std::string_view key) const;
  long integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<PFValue::Array> arrayForKey(std::string_view key) const;
  // Whether every element is of the type; true for an empty sequence.
  static bool objectsInSequenceAreKindOfClass(const PFValue::Array& sequence, PFValue::Type type);

 private:
  PFValue objectForKey(std::string_view key) const;
  bool internalBoolForKey(std::string_view key) const;
  bool sampleBoolForKey(std::string_view key) const;
  bool expirationStrategyIs(std::string_view word) const;
};
