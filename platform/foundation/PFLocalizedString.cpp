/*
 * Keeps compiled-in texts in one process-wide registry, by table and then by key, and answers
 * lookups from it. Registration takes the registry's lock exclusively, while lookups share it and
 * return copies. A plural lookup first asks ICU for the category of the count under the current
 * locale, then picks among the entry's forms.
 */
#include "platform/foundation/PFLocalizedString.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include <unicode/plurrule.h>

#include "platform/foundation/PFICU.h"
#include "platform/foundation/PFLocale.h"

namespace {

// Text and forms are registered separately, and setting one leaves the other. The optional tells a
// registered empty text from none.
struct Entry {
  std::optional<std::string> text;
  std::map<std::string, std::string, std::less<>> forms;
};

using Table = std::map<std::string, Entry, std::less<>>;

struct Registry {
  std::shared_mutex mutex;
  std::map<std::string, Table, std::less<>> tables;
};

// Never destroyed: static registrations of other files may run before or
// after this file's statics, and lookups may come during exit.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// The pointer leads into the registry, so the caller must hold its lock for as long as it uses the
// entry.
const Entry* findEntry(const Registry& r, std::string_view table, std::string_view key) {
  auto t = r.tables.find(table);
  if (t == r.tables.end()) return nullptr;
  auto e = t->second.find(key);
  return e == t->second.end() ? nullptr : &e->second;
}

std::string fallback(std::string_view key, std::string_view value) {
  return std::string(value.empty() ? key : value);
}

}  // namespace

void PFRegisterLocalizedStrings(std::string_view table, std::initializer_list<PFLocalizedEntry> entries) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  Table& t = r.tables[std::string(table)];
  for (const auto& e : entries) t[e.key].text = e.text;
}

void PFRegisterLocalizedPlurals(std::string_view table, std::initializer_list<PFLocalizedPluralEntry> entries) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  Table& t = r.tables[std::string(table)];
  for (const auto& e : entries) {
    auto& forms = t[e.key].forms;
    // Cleared first, so that registering a key again drops categories the new list lacks.
    forms.clear();
    for (const auto& [category, form] : e.forms) forms[category] = form;
  }
}

std::string PFLocalizedString(std::string_view key, std::string_view table, std::string_view value) {
  Registry& r = registry();
  std::shared_lock lock(r.mutex);
  const Entry* e = findEntry(r, table, key);
  if (!e) return fallback(key, value);
  if (e->text) return *e->text;
  if (auto other = e->forms.find("other"); other != e->forms.end()) return other->second;
  return fallback(key, value);
}

std::string PFPluralCategory(double count) {
  // Plural rules are immutable once made; one per locale, kept for the process.
  static std::mutex mutex;
  static auto* rules = new std::map<std::string, std::unique_ptr<icu::PluralRules>>;
  // Read before the lock is taken, so the locale's mutexes are never waited for while this one is
  // held.
  PFLocale locale = PFLocale::current();
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = (*rules)[locale.identifier()];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(icu::PluralRules::forLocale(pf_icu::locale(locale), status));
    // A failure leaves the slot null: this call answers "other" and the next one tries ICU again.
    if (U_FAILURE(status)) slot.reset();
  }
  if (!slot) return "other";
  return pf_icu::toUTF8(slot->select(count));
}

std::string PFLocalizedPluralString(std::string_view key, double count, std::string_view table) {
  std::string category = PFPluralCategory(count);
  Registry& r = registry();
  std::shared_lock lock(r.mutex);
  const Entry* e = findEntry(r, table, key);
  if (!e) return std::string(key);
  // English puts 0 in "other", so a "zero" form would not be found through the category alone.
  if (count == 0) {
    if (auto zero = e->forms.find("zero"); zero != e->forms.end()) return zero->second;
  }
  if (auto form = e->forms.find(category); form != e->forms.end()) return form->second;
  if (auto other = e->forms.find("other"); other != e->forms.end()) return other->second;
  if (e->text) return *e->text;
  return std::string(key);
}
