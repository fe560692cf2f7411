#pragma once
// A locale identifier ("en_US", "ru", "zh_Hans_CN") and the process's current
// locale. The current locale comes from LC_ALL, LC_MESSAGES or LANG (first
// that is set and not empty; "C" and "POSIX" count as unset), "en_US" when
// none is; the process (or a test) may override it.

#include <optional>
#include <string>

class PFLocale {
 public:
  // Accepts POSIX ("ru_RU.UTF-8", "de_DE@euro") and BCP 47 ("en-GB") forms;
  // the identifier is kept in ICU's canonical underscore form. An empty or
  // unparsable identifier gives the root locale (identifier "").
  explicit PFLocale(const std::string& identifier);

  static PFLocale current();
  // Overrides the current locale for the whole process; nothing restores the
  // environment's locale. Safe from any thread.
  static void setCurrent(std::optional<PFLocale> locale);
  // The locale the environment names, ignoring any override.
  static PFLocale fromEnvironment();

  const std::string& identifier() const { return identifier_; }
  // "en", "ru"; empty for the root locale.
  std::string languageCode() const;
  // "US"; empty when the identifier names no region.
  std::string regionCode() const;
  // "Hans" in "zh_Hans_CN"; empty when none is named.
  std::string scriptCode() const;

  bool operator==(const PFLocale& other) const { return identifier_ == other.identifier_; }

 private:
  std::string identifier_;
};

// Test only: sets the current locale for its life and restores the previous override.
class PFScopedLocale {
 public:
  explicit PFScopedLocale(const std::string& identifier);
  ~PFScopedLocale();
  PFScopedLocale(const PFScopedLocale&) = delete;
  PFScopedLocale& operator=(const PFScopedLocale&) = delete;

 private:
  std::optional<PFLocale> previous_;
};
