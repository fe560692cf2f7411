#pragma once
// User defaults: a persistent domain of property-list values per suite, over
// registered (in-memory) defaults.
//
// Each domain is a binary property list at
// $LESSONARY_HOME/Library/Preferences/<domain>.plist, written atomically on
// every change, with writers of all processes serialised by a lock on the
// Preferences folder. A read first checks the file's identity (inode, size,
// change time) and reloads it when another process has replaced it, so a
// change made elsewhere is seen at the next read. Thread-safe.
//
// Typed reads never turn a boolean into a number or back: boolForKey of an
// integer is false and integerForKey of a boolean is 0, as for any other
// value of the wrong type. integerForKey truncates a real; doubleForKey reads
// integers and reals; strings are never parsed. The value looked at is the
// first one found (persistent domain, then registered defaults); a stored
// value of the wrong type does not fall back to the registered one.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class PFUserDefaults : public PFObject {
 public:
  // The process's domain: the name given to setStandardSuiteName before the
  // first call, else the program's name.
  static std::shared_ptr<PFUserDefaults> standardUserDefaults();
  static void setStandardSuiteName(std::string name);

  // A named suite; the name is sanitised to one file-name component.
  explicit PFUserDefaults(std::string_view suiteName);
  ~PFUserDefaults() override;

  const std::string& suiteName() const { return suiteName_; }
  const std::string& path() const { return path_; }

  // Replaces no stored value; merges into the registered defaults.
  void registerDefaults(const PFValue::Dictionary& defaults);

  // The stored value, else the registered one, else null.
  PFValue objectForKey(std::string_view key) const;
  bool boolForKey(std::string_view key) const;
  std::int64_t integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<PFValue::Array> arrayForKey(std::string_view key) const;
  std::optional<PFValue::Dictionary> dictionaryForKey(std::string_view key) const;
  std::optional<PFData> dataForKey(std::string_view key) const;

  // Stores `value` (null removes the key) and writes the domain. Only
  // property-list values (bool, number, string, data, date, and arrays and
  // dictionaries of them) can be stored; anything else fails with EINVAL and
  // changes nothing. A failed write keeps the change in memory.
  [[nodiscard]] bool setObjectForKey(const PFValue& value, std::string_view key, PFErrorRef* error = nullptr);
  [[nodiscard]] bool removeObjectForKey(std::string_view key, PFErrorRef* error = nullptr);

  // Registered defaults overlaid with the stored values.
  PFValue::Dictionary dictionaryRepresentation() const;

  // Called after this object changes a value and after a read picks up a
  // change made by another writer; on the thread that made or saw the
  // change, with no lock held. Stops when the token is cancelled or released.
  PFCancelableRef addChangeObserver(std::function<void()> observer);

 private:
  struct FileIdentity {
    bool exists = false;
    std::uint64_t inode = 0, device = 0, size = 0;
    std::int64_t changeSeconds = 0, changeNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  FileIdentity currentIdentity() const;
  // Reloads when the file changed; answers whether the values changed.
  bool refreshLocked() const;
  // The value under the key; `changed` tells whether a reload changed the domain.
  PFValue lookup(std::string_view key, bool& changed) const;
  PFValue observedObjectForKey(std::string_view key) const;
  [[nodiscard]] bool store(const PFValue& value, std::string_view key, PFErrorRef* error);
  void notifyObservers() const;

  std::string suiteName_;
  std::string path_;
  mutable std::mutex mutex_;
  mutable PFValue::Dictionary values_;
  mutable FileIdentity identity_;
  // The suite's file exists but could not be read nor moved aside: writes
  // fail rather than replace it.
  mutable PFErrorRef unreadable_;
  PFValue::Dictionary registered_;

  struct Observers;
  std::shared_ptr<Observers> observers_;
};
