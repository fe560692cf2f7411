#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

namespace {

bool isOutside(std::string_view source) { return !source.empty() && source.front() == '@'; }

// "viewModel.online" -> {"viewModel", "online"}; a plain key has no link.
std::pair<std::string_view, std::string_view> splitPath(std::string_view source) {
  const auto dot = source.find('.');
  if (dot == std::string_view::npos) return {{}, source};
  return {source.substr(0, dot), source.substr(dot + 1)};
}

}  // namespace

const LVMObservableKeyTable::Key* LVMObservableKeyTable::key(std::string_view name) const {
  for (const auto& key : keys_)
    if (key.name == name) return &key;
  return nullptr;
}

const LVMObservableKeyTable::Link* LVMObservableKeyTable::link(std::string_view name) const {
  for (const auto& link : links_)
    if (link.name == name) return &link;
  return nullptr;
}

std::vector<std::string> LVMObservableKeyTable::keyNames() const {
  std::vector<std::string> names;
  names.reserve(keys_.size());
  for (const auto& key : keys_) names.push_back(key.name);
  return names;
}

std::set<std::string> LVMObservableKeyTable::keysAffectedBySource(std::string_view source) const {
  std::set<std::string> affected;
  std::vector<std::string> work{std::string(source)};
  while (!work.empty()) {
    const std::string next = std::move(work.back());
    work.pop_back();
    for (const auto& key : keys_) {
      const bool reached = std::any_of(key.sources.begin(), key.sources.end(), [&](const std::string& s) {
        return s == next || splitPath(s).first == next;
      });
      if (reached && affected.insert(key.name).second) work.push_back(key.name);
    }
  }
  return affected;
}

std::set<std::string> LVMObservableKeyTable::allSources() const {
  std::set<std::string> sources;
  for (const auto& key : keys_) sources.insert(key.sources.begin(), key.sources.end());
  return sources;
}

void LVMObservableKeyTable::add(Key key) {
  PF_ASSERT(!this->key(key.name), "observable key %@ declared twice", key.name);
  keys_.push_back(std::move(key));
}

void LVMObservableKeyTable::addLink(Link link) {
  PF_ASSERT(!this->link(link.name), "link %@ declared twice", link.name);
  links_.push_back(std::move(link));
}

void LVMObservableKeyTable::check(const char* owner) const {
  for (const auto& key : keys_) {
    PF_ASSERT(!key.whenDiffers || !key.sources.empty(), "%@.%@ compares values but has no source", std::string(owner), key.name);
    for (const auto& source : key.sources) {
      if (isOutside(source)) continue;
      const auto [linkName, name] = splitPath(source);
      if (!linkName.empty()) {
        PF_ASSERT(link(linkName), "%@.%@ depends on %@ through no declared link", std::string(owner), key.name, source);
      } else {
        PF_ASSERT(this->key(name) || link(name), "%@.%@ depends on the undeclared key %@", std::string(owner), key.name, source);
        PF_ASSERT(name != key.name, "%@.%@ depends on itself", std::string(owner), key.name);
      }
    }
  }
}

LVMObservableKeys::LVMObservableKeys(PFObservable& owner, const LVMObservableKeyTable& table)
    : owner_(owner), table_(table) {}

LVMObservableKeys::~LVMObservableKeys() {
  *alive_ = false;
  for (auto& [key, token] : sourceTokens_) token->cancel();
  for (auto& [link, tokens] : linkTokens_)
    for (auto& token : tokens) token->cancel();
}

std::optional<PFValue> LVMObservableKeys::valueForKey(std::string_view key) const {
  if (auto frozen = frozen_.find(key); frozen != frozen_.end()) return frozen->second;
  if (const auto* declared = table_.key(key)) return declared->value(owner_);
  return std::nullopt;
}

void LVMObservableKeys::keyWillBeObserved(std::string_view key) const {
  if (const auto* declared = table_.key(key); declared && !declared->sources.empty()) follow(declared->name);
}

void LVMObservableKeys::follow(const std::string& key) const {
  if (!followed_.insert(key).second) return;
  for (const auto& source : table_.key(key)->sources) {
    dependentsOfSource_[source].insert(key);
    followSource(source);
  }
}

void LVMObservableKeys::followSource(const std::string& source) const {
  if (isOutside(source)) return;
  auto* self = const_cast<LVMObservableKeys*>(this);
  const auto [linkName, name] = splitPath(source);
  // A link is followed as a key of this object too: a new object behind it
  // is a change of every path through it.
  const std::string local(linkName.empty() ? name : linkName);
  if (!sourceTokens_.count(local)) {
    sourceTokens_[local] = owner_.addObserver(local, PFKeyValueObservingOptionPrior, [self, local](const PFKeyValueChange& change) {
      self->sourceChanged(local, change.isPrior);
    });
  }
  if (!linkName.empty()) {
    const std::string link(linkName);
    auto& paths = followedPaths_[link];
    if (paths.insert(std::string(name)).second) followLinkTarget(link);
  }
}

void LVMObservableKeys::followLinkTarget(const std::string& link) const {
  auto& tokens = linkTokens_[link];
  for (auto& token : tokens) token->cancel();
  tokens.clear();
  PFObservable* target = table_.link(link)->target(owner_);
  if (!target) return;
  auto* self = const_cast<LVMObservableKeys*>(this);
  for (const auto& name : followedPaths_[link]) {
    const std::string path = link + "." + name;
    tokens.push_back(target->addObserver(name, PFKeyValueObservingOptionPrior, [self, path](const PFKeyValueChange& change) {
      self->sourceChanged(path, change.isPrior);
    }));
  }
}

void LVMObservableKeys::sourceWillChange(std::string_view source) {
  PF_ASSERT(isOutside(source), "%@ is not an outside source", std::string(source));
  sourceChanged(std::string(source), true);
}

void LVMObservableKeys::sourceDidChange(std::string_view source) {
  PF_ASSERT(isOutside(source), "%@ is not an outside source", std::string(source));
  sourceChanged(std::string(source), false);
}

// A change that does not come from this object's own announcements of its
// derived keys opens a round; the round closes when the last such change
// (and batch) ends, and only then are the derived keys announced, each
// after every key it is computed from. So a key that two paths of one
// change reach (through a key announced only when it differs, say) is
// announced once.
void LVMObservableKeys::sourceChanged(const std::string& source, bool prior) {
  std::set<std::string> affected;
  if (auto it = dependentsOfSource_.find(source); it != dependentsOfSource_.end()) affected = it->second;
  const bool isLink = table_.link(source) != nullptr;
  if (isLink) {
    for (const auto& name : followedPaths_[source]) {
      if (auto it = dependentsOfSource_.find(source + "." + name); it != dependentsOfSource_.end())
        affected.insert(it->second.begin(), it->second.end());
    }
  }
  const bool ownAnnouncement = announcing_ > 0;
  const std::shared_ptr<bool> alive = alive_;
  if (prior) {
    if (!ownAnnouncement) ++openChanges_;
    for (const auto& key : affected) {
      begin(key);
      if (!*alive) return;
    }
    return;
  }
  if (isLink) followLinkTarget(source);
  for (const auto& key : affected) {
    if (auto it = pending_.find(key); it != pending_.end() && it->second.open > 0) --it->second.open;
  }
  if (ownAnnouncement) return;
  // A change whose first word came before its key was followed has no
  // round open.
  if (openChanges_ > 0) --openChanges_;
  if (openChanges_ == 0 && batchDepth_ == 0) closeRound();
}

// The first source bracket of a round opens the key's own bracket (or, for a
// key announced only when it differs, takes its value before).
void LVMObservableKeys::begin(const std::string& key) {
  Pending& pending = pending_[key];
  ++pending.open;
  if (pending.started) return;
  pending.started = true;
  if (table_.key(key)->whenDiffers) {
    pending.oldValue = table_.key(key)->value(owner_);
  } else {
    // An observer may release this object while it is told.
    const std::shared_ptr<bool> alive = alive_;
    ++announcing_;
    owner_.willChangeValueForKey(key);
    if (*alive) --announcing_;
  }
}

void LVMObservableKeys::finish(const std::string& key) {
  auto it = pending_.find(key);
  Pending pending = std::move(it->second);
  pending_.erase(it);
  const std::shared_ptr<bool> alive = alive_;
  ++announcing_;
  if (!pending.oldValue) {
    owner_.didChangeValueForKey(key);
  } else if (!(table_.key(key)->value(owner_) == *pending.oldValue)) {
    // Observers asking for the old value get the one from before the change.
    frozen_[key] = *pending.oldValue;
    owner_.willChangeValueForKey(key);
    if (!*alive) return;
    frozen_.erase(key);
    owner_.didChangeValueForKey(key);
  }
  if (*alive) --announcing_;
}

bool LVMObservableKeys::dependsOn(const std::string& key, const std::string& other) const {
  std::set<std::string> seen;
  std::vector<std::string> work{key};
  while (!work.empty()) {
    const std::string next = std::move(work.back());
    work.pop_back();
    const auto* declared = table_.key(next);
    if (!declared) continue;
    for (const auto& source : declared->sources) {
      if (source == other) return true;
      if (seen.insert(source).second) work.push_back(source);
    }
  }
  return false;
}

void LVMObservableKeys::closeRound() {
  const std::shared_ptr<bool> alive = alive_;
  // Announcing a key closes the brackets it opened on the keys computed
  // from it; each pass takes a key that no other pending key feeds.
  for (;;) {
    const std::string* next = nullptr;
    for (const auto& entry : pending_) {
      if (entry.second.open > 0) continue;
      const std::string& key = entry.first;
      const bool fed = std::any_of(pending_.begin(), pending_.end(), [&](const auto& other) {
        return other.first != key && dependsOn(key, other.first);
      });
      if (!fed) {
        next = &key;
        break;
      }
    }
    if (!next) return;
    finish(std::string(*next));
    if (!*alive) return;
  }
}

LVMObservableKeys::Batch::Batch(LVMObservableKeys& keys) : keys_(keys) { ++keys_.batchDepth_; }

LVMObservableKeys::Batch::~Batch() {
  if (--keys_.batchDepth_ == 0 && keys_.openChanges_ == 0) keys_.closeRound();
}
