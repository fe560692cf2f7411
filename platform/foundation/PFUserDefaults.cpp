#include "platform/foundation/PFUserDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFRealConversion.h"
#include "platform/foundation/PFUnreadableFile.h"

struct PFUserDefaults::Observers {
  std::mutex mutex;
  std::uint64_t next = 0;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> list;
};

namespace {

constexpr std::size_t kMaxDomainBytes = 16u << 20;

std::mutex gStandardMutex;
std::string gStandardName;

bool isPropertyListValue(const PFValue& v) {
  switch (v.type()) {
    case PFValue::Type::Bool:
    case PFValue::Type::Integer:
    case PFValue::Type::Real:
    case PFValue::Type::String:
    case PFValue::Type::Data:
    case PFValue::Type::Date:
      return true;
    case PFValue::Type::Array:
      for (const PFValue& item : *v.arrayValue())
        if (!isPropertyListValue(item)) return false;
      return true;
    case PFValue::Type::Dictionary:
      for (const auto& [key, item] : *v.dictionaryValue())
        if (!isPropertyListValue(item)) return false;
      return true;
    default:
      return false;
  }
}

// Holds an exclusive flock on the Preferences folder for its life.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

std::shared_ptr<PFUserDefaults> PFUserDefaults::standardUserDefaults() {
  static std::shared_ptr<PFUserDefaults> standard = [] {
    std::lock_guard lock(gStandardMutex);
    return std::make_shared<PFUserDefaults>(gStandardName.empty() ? std::string(program_invocation_short_name)
                                                                  : gStandardName);
  }();
  return standard;
}

void PFUserDefaults::setStandardSuiteName(std::string name) {
  std::lock_guard lock(gStandardMutex);
  gStandardName = std::move(name);
}

PFUserDefaults::PFUserDefaults(std::string_view suiteName)
    : suiteName_(PFSanitizedPathComponent(suiteName)),
      path_(PFPathByAppendingComponent(PFFileManager::defaultManager().preferencesDirectory(), suiteName_ + ".plist")),
      observers_(std::make_shared<Observers>()) {
  // A write killed midway (here or in another process) leaves its staging
  // file in the shared folder; one old enough is no write in progress.
  PFFileManager::defaultManager().removeStaleStagingItemsInDirectory(PFPathByDeletingLastPathComponent(path_));
}

PFUserDefaults::~PFUserDefaults() = default;

PFUserDefaults::FileIdentity PFUserDefaults::currentIdentity() const {
  struct statx stx {};
  FileIdentity id;
  if (::statx(AT_FDCWD, path_.c_str(), 0, STATX_INO | STATX_SIZE | STATX_CTIME, &stx) != 0) return id;
  id.exists = true;
  id.inode = stx.stx_ino;
  id.device = (static_cast<std::uint64_t>(stx.stx_dev_major) << 32) | stx.stx_dev_minor;
  id.size = stx.stx_size;
  id.changeSeconds = stx.stx_ctime.tv_sec;
  id.changeNanoseconds = stx.stx_ctime.tv_nsec;
  return id;
}

bool PFUserDefaults::refreshLocked() const {
  const FileIdentity now = currentIdentity();
  if (now == identity_) return false;
  identity_ = now;
  PFValue::Dictionary loaded;
  unreadable_ = nullptr;
  if (now.exists) {
    PFErrorRef failure;
    if (auto data = PFFileManager::defaultManager().contentsAtPath(path_, kMaxDomainBytes, &failure)) {
      auto value = PFPropertyList::propertyListWithData(*data);
      if (value && value->isDictionary()) loaded = std::move(*value.value().dictionaryValue());
      else if (value) failure = PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError,
                                                         {{PFLocalizedFailureReasonErrorKey, "The root is no dictionary."}});
      else failure = value.error();
    }
    // A file that cannot be read reads as an empty domain and is never
    // written over: it is moved aside; when the failure was passing it is
    // kept and read again next time, and when it cannot be moved it is kept
    // until it changes. Writes fail while it is kept.
    if (failure) {
      if (PFIsPassingReadFailure(failure)) {
        unreadable_ = failure;
        identity_ = FileIdentity();
      } else if (PFMoveAsideUnreadableItem(path_, failure)) {
        identity_ = currentIdentity();
      } else {
        unreadable_ = failure;
      }
    }
  }
  if (loaded == values_) return false;
  values_ = std::move(loaded);
  return true;
}

PFValue PFUserDefaults::lookup(std::string_view key, bool& changed) const {
  std::lock_guard lock(mutex_);
  changed = refreshLocked();
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  if (auto it = registered_.find(key); it != registered_.end()) return it->second;
  return PFValue();
}

PFValue PFUserDefaults::observedObjectForKey(std::string_view key) const {
  bool changed = false;
  PFValue value = lookup(key, changed);
  if (changed) notifyObservers();
  return value;
}

void PFUserDefaults::registerDefaults(const PFValue::Dictionary& defaults) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
}

PFValue PFUserDefaults::objectForKey(std::string_view key) const { return observedObjectForKey(key); }

bool PFUserDefaults::boolForKey(std::string_view key) const {
  return observedObjectForKey(key).boolValue().value_or(false);
}

std::int64_t PFUserDefaults::integerForKey(std::string_view key) const {
  const PFValue v = observedObjectForKey(key);
  if (v.isInteger()) return *v.integerValue();
  // Outside the range (and NaN) reads as 0, like any value that is no integer.
  if (v.isReal()) return PFInt64ByTruncatingReal(*v.realValue()).value_or(0);
  return 0;
}

double PFUserDefaults::doubleForKey(std::string_view key) const {
  return observedObjectForKey(key).realValue().value_or(0.0);
}

std::optional<std::string> PFUserDefaults::stringForKey(std::string_view key) const {
  const PFValue v = observedObjectForKey(key);
  if (const std::string* s = v.stringValue()) return *s;
  return std::nullopt;
}

std::optional<PFValue::Array> PFUserDefaults::arrayForKey(std::string_view key) const {
  const PFValue v = observedObjectForKey(key);
  if (const PFValue::Array* a = v.arrayValue()) return *a;
  return std::nullopt;
}

std::optional<PFValue::Dictionary> PFUserDefaults::dictionaryForKey(std::string_view key) const {
  const PFValue v = observedObjectForKey(key);
  if (const PFValue::Dictionary* d = v.dictionaryValue()) return *d;
  return std::nullopt;
}

std::optional<PFData> PFUserDefaults::dataForKey(std::string_view key) const {
  const PFValue v = observedObjectForKey(key);
  if (const PFData* d = v.dataValue()) return *d;
  return std::nullopt;
}

bool PFUserDefaults::store(const PFValue& value, std::string_view key, PFErrorRef* error) {
  if (!value.isNull() && !isPropertyListValue(value))
    return PFSetError(error, PFError::posixError(EINVAL, {{PFLocalizedFailureReasonErrorKey,
                                                           "User defaults hold only property-list values."}}));
  PFErrorRef failure;
  {
    std::lock_guard lock(mutex_);
    PFFileManager& fm = PFFileManager::defaultManager();
    const std::string folder = PFPathByDeletingLastPathComponent(path_);
    if (fm.createDirectoryAtPath(folder, true, 0700, &failure)) {
      FolderLock folderLock(folder);
      // Start from what other writers stored, so their keys survive.
      refreshLocked();
      if (unreadable_) {
        failure = PFError::errorWithDomain(PFPOSIXErrorDomain, EBUSY,
                                           {{PFFilePathErrorKey, path_}, {PFUnderlyingErrorKey, PFErrorValue(unreadable_)}});
      } else {
        if (value.isNull()) values_.erase(std::string(key));
        else values_.insert_or_assign(std::string(key), value);
        auto data = PFPropertyList::dataWithPropertyList(PFValue(values_), PFPropertyListFormat::Binary);
        if (!data) failure = data.error();
        else if (fm.writeDataAtomically(data.value(), path_, 0600, &failure)) identity_ = currentIdentity();
      }
    } else {
      if (value.isNull()) values_.erase(std::string(key));
      else values_.insert_or_assign(std::string(key), value);
    }
  }
  notifyObservers();
  return failure ? PFSetError(error, failure) : true;
}

bool PFUserDefaults::setObjectForKey(const PFValue& value, std::string_view key, PFErrorRef* error) {
  return store(value, key, error);
}

bool PFUserDefaults::removeObjectForKey(std::string_view key, PFErrorRef* error) {
  return store(PFValue(), key, error);
}

PFValue::Dictionary PFUserDefaults::dictionaryRepresentation() const {
  bool changed;
  PFValue::Dictionary out;
  {
    std::lock_guard lock(mutex_);
    changed = refreshLocked();
    out = registered_;
    for (const auto& [key, value] : values_) out.insert_or_assign(key, value);
  }
  if (changed) notifyObservers();
  return out;
}

PFCancelableRef PFUserDefaults::addChangeObserver(std::function<void()> observer) {
  std::lock_guard lock(observers_->mutex);
  const std::uint64_t id = ++observers_->next;
  observers_->list.emplace_back(id, std::make_shared<std::function<void()>>(std::move(observer)));
  std::weak_ptr<Observers> weak = observers_;
  return PFMakeCancelable([weak, id] {
    if (auto observers = weak.lock()) {
      std::lock_guard lock(observers->mutex);
      std::erase_if(observers->list, [id](const auto& entry) { return entry.first == id; });
    }
  });
}

void PFUserDefaults::notifyObservers() const {
  std::vector<std::shared_ptr<std::function<void()>>> callbacks;
  {
    std::lock_guard lock(observers_->mutex);
    for (const auto& entry : observers_->list) callbacks.push_back(entry.second);
  }
  for (const auto& callback : callbacks) (*callback)();
}
