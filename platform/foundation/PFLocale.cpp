/*
 * Turns locale names into ICU's canonical identifiers and answers which locale is current. A
 * lookup first takes the process-wide override under its mutex and, when there is none, goes on to
 * the environment, whose parsed result is cached under a mutex of its own. The language, region
 * and script codes are parsed again from the stored identifier at each call.
 */
#include "platform/foundation/PFLocale.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/foundation/PFICU.h"

namespace {

std::mutex& overrideMutex() {
  static std::mutex m;
  return m;
}

std::optional<PFLocale>& overrideLocale() {
  static std::optional<PFLocale> locale;
  return locale;
}

std::string canonicalIdentifier(std::string id) {
  // POSIX suffixes: codeset ("ru_RU.UTF-8") and modifier ("de_DE@euro").
  if (auto dot = id.find('.'); dot != std::string::npos) id.erase(dot);
  if (auto at = id.find('@'); at != std::string::npos) id.erase(at);
  // A hyphen marks a BCP 47 tag, so "en-GB" goes through the tag parser and comes out as "en_GB".
  // An empty result makes fromEnvironment() try its next variable.
  if (id.find('-') != std::string::npos) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale tagged = icu::Locale::forLanguageTag(id, status);
    if (U_SUCCESS(status) && !tagged.isBogus()) return tagged.getName();
    return "";
  }
  icu::Locale locale(id.c_str());
  if (locale.isBogus()) return "";
  return locale.getName();
}

}  // namespace

PFLocale::PFLocale(const std::string& identifier) : identifier_(canonicalIdentifier(identifier)) {}

PFLocale PFLocale::fromEnvironment() {
  // Sorting a class compares names thousands of times, each asking for the
  // current locale: the parsed locale is kept for as long as the variables
  // it came from read the same.
  // Never destroyed: a destructor that sorts at exit still finds it.
  struct Cache {
    std::mutex mutex;
    std::string settings;
    std::optional<PFLocale> locale;
  };
  static Cache* const cache = new Cache;
  const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> values[3];
  std::string settings;
  for (std::size_t index = 0; index < 3; ++index) {
    if (const char* value = std::getenv(names[index])) values[index] = value;
    // The cache key tells unset ("-") from empty ("="), and the NUL, which no variable can hold,
    // keeps neighbours apart: LANG=ru alone gives "-", "-", "=ru".
    settings += values[index] ? "=" + *values[index] : std::string("-");
    settings += '\0';
  }
  {
    std::lock_guard<std::mutex> lock(cache->mutex);
    if (cache->locale && settings == cache->settings) return *cache->locale;
  }
  // Parsing runs without the lock, so threads that miss together each parse and the last store
  // wins.
  PFLocale found("en_US");
  for (const auto& value : values) {
    if (!value || value->empty()) continue;
    // The prefix test catches "C.UTF-8", which would otherwise be cut to "C" and taken as a
    // locale.
    if (*value == "C" || *value == "POSIX" || value->rfind("C.", 0) == 0) continue;
    PFLocale locale(*value);
    if (!locale.identifier().empty()) {
      found = std::move(locale);
      break;
    }
  }
  std::lock_guard<std::mutex> lock(cache->mutex);
  cache->settings = std::move(settings);
  cache->locale = found;
  return found;
}

PFLocale PFLocale::current() {
  {
    std::lock_guard<std::mutex> lock(overrideMutex());
    if (overrideLocale()) return *overrideLocale();
  }
  return fromEnvironment();
}

// An empty optional clears the override, and current() reads the environment again.
void PFLocale::setCurrent(std::optional<PFLocale> locale) {
  std::lock_guard<std::mutex> lock(overrideMutex());
  overrideLocale() = std::move(locale);
}

std::string PFLocale::languageCode() const { return icu::Locale(identifier_.c_str()).getLanguage(); }
std::string PFLocale::regionCode() const { return icu::Locale(identifier_.c_str()).getCountry(); }
std::string PFLocale::scriptCode() const { return icu::Locale(identifier_.c_str()).getScript(); }

// Nested scopes must end in reverse order, as each puts back the override it found.
PFScopedLocale::PFScopedLocale(const std::string& identifier) {
  std::lock_guard<std::mutex> lock(overrideMutex());
  previous_ = overrideLocale();
  overrideLocale() = PFLocale(identifier);
}

PFScopedLocale::~PFScopedLocale() {
  std::lock_guard<std::mutex> lock(overrideMutex());
  overrideLocale() = previous_;
}

icu::Locale pf_icu::locale(const PFLocale& locale) { return icu::Locale(locale.identifier().c_str()); }
