#pragma once
// The observable keys of a view model, declared once per class next to its
// code: each key's getter and what the key is computed from. One list makes
// the key answer valueForKey and makes it announce when one of its sources
// changes, so a view bound to a derived value redraws.
//
// A source is one of:
// - another key of the same object ("inSelectionMode"), announced by its
//   setter or derived itself;
// - a key of a linked object ("viewModel.online"): the link ("viewModel") is
//   a key of this object naming the object to follow; a change of the link
//   is a change of every path through it, and the new object is followed;
// - an outside source ("@courses"): something that is not key-value
//   observable (a callback, a publisher), which the view model brackets
//   itself with sourceWillChange / sourceDidChange.
//
// A derived key is announced once per change: the sources of one change
// (a link and the paths through it, or everything changed inside a batch)
// announce it once, not once per source. A key declared `whenDiffers`
// is announced only when its value differs after the change; its observers
// still get the value from before the change as the old value.
//
// Sources are followed only once the derived key has an observer, so an
// unobserved view model (the grid's 250 cells) pays nothing. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

// What a getter's result is as an observed value.
inline PFValue lvm_observableValue(const PFValue& value) { return value; }
inline PFValue lvm_observableValue(const std::string& value) { return PFValue(value); }
inline PFValue lvm_observableValue(const char* value) { return PFValue(value); }
template <class T>
PFValue lvm_observableValue(const T& value)
  requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
{
  if constexpr (std::is_enum_v<T>) {
    return PFValue(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_same_v<T, bool> || std::is_floating_point_v<T>) {
    return PFValue(value);
  } else {
    return PFValue(static_cast<std::int64_t>(value));
  }
}
// An object that is no PFObject (an image, a colour) observed by identity:
// equal when it names the same object.
class LVMObservedReference final : public PFObject {
 public:
  explicit LVMObservedReference(std::shared_ptr<const void> target) : target_(std::move(target)) {}
  const std::shared_ptr<const void>& target() const { return target_; }
  bool isEqual(const PFObject& other) const override {
    const auto* that = dynamic_cast<const LVMObservedReference*>(&other);
    return that && that->target_ == target_;
  }
  std::size_t hash() const override { return std::hash<const void*>()(target_.get()); }

 private:
  std::shared_ptr<const void> target_;
};

template <class T>
PFValue lvm_observableValue(const std::shared_ptr<T>& object) {
  if (!object) return PFValue();
  using Plain = std::remove_const_t<T>;
  if constexpr (std::is_base_of_v<PFObject, Plain>) {
    return PFValue(std::static_pointer_cast<PFObject>(std::const_pointer_cast<Plain>(object)));
  } else {
    // A protocol: the object behind it is a PFObject in this library.
    if constexpr (std::is_polymorphic_v<Plain>) {
      if (auto base = std::dynamic_pointer_cast<PFObject>(std::const_pointer_cast<Plain>(object))) return PFValue(base);
    }
    return PFValue(std::make_shared<LVMObservedReference>(std::shared_ptr<const void>(object)));
  }
}
template <class T>
PFValue lvm_observableValue(const std::optional<T>& value) {
  return value ? lvm_observableValue(*value) : PFValue();
}
template <class T>
PFValue lvm_observableValue(const std::vector<T>& values) {
  PFValue::Array out;
  out.reserve(values.size());
  for (const auto& value : values) out.push_back(lvm_observableValue(value));
  return PFValue(std::move(out));
}

// The keys of one class, type-erased. Made once per class and kept.
class LVMObservableKeyTable {
 public:
  struct Key {
    std::string name;
    std::function<PFValue(const PFObservable&)> value;
    std::vector<std::string> sources;
    bool whenDiffers = false;
  };
  struct Link {
    std::string name;
    std::function<PFObservable*(const PFObservable&)> target;
  };

  const std::vector<Key>& keys() const { return keys_; }
  const std::vector<Link>& links() const { return links_; }
  const Key* key(std::string_view name) const;
  const Link* link(std::string_view name) const;
  std::vector<std::string> keyNames() const;
  // The declared keys whose sources name `source` (exactly, a path through
  // a link `source`, or a derived key that depends on it in turn).
  std::set<std::string> keysAffectedBySource(std::string_view source) const;
  // Every distinct source of every key, links and outside sources included.
  std::set<std::string> allSources() const;

 protected:
  void add(Key key);
  void addLink(Link link);
  // Stops when a source names neither a key, a link's path nor an outside
  // source: a misspelt source would otherwise announce nothing.
  void check(const char* owner) const;

 private:
  std::vector<Key> keys_;
  std::vector<Link> links_;
};

// The typed way to write a table:
//   static const LVMObservableKeyTable table = LVMObservableKeyList<Cell>()
//       .key("selected", &Cell::isSelected)
//       .key("appearsOnline", &Cell::appearsOnline, {"viewModel.online"})
//       .link("viewModel", [](const Cell& c) { return c.viewModel() ? &c.viewModel()->observable() : nullptr; })
//       .done("Cell");
template <class Owner>
class LVMObservableKeyList : public LVMObservableKeyTable {
 public:
  template <class Getter>
  LVMObservableKeyList key(std::string name, Getter getter, std::vector<std::string> sources = {}) && {
    add(Key{std::move(name), reader(std::move(getter)), std::move(sources), false});
    return std::move(*this);
  }
  template <class Getter>
  LVMObservableKeyList keyWhenDiffers(std::string name, Getter getter, std::vector<std::string> sources) && {
    add(Key{std::move(name), reader(std::move(getter)), std::move(sources), true});
    return std::move(*this);
  }
  // `target` returns the followed object as a PFObservable* (or none).
  template <class Target>
  LVMObservableKeyList link(std::string name, Target target) && {
    addLink(Link{std::move(name), [target = std::move(target)](const PFObservable& owner) -> PFObservable* {
                   return target(static_cast<const Owner&>(owner));
                 }});
    return std::move(*this);
  }
  LVMObservableKeyList done(const char* owner) && {
    check(owner);
    return std::move(*this);
  }

 private:
  template <class Getter>
  static std::function<PFValue(const PFObservable&)> reader(Getter getter) {
    return [getter = std::move(getter)](const PFObservable& owner) -> PFValue {
      const Owner& self = static_cast<const Owner&>(owner);
      return lvm_observableValue(std::invoke(getter, self));
    };
  }
};

// One object's live state over its class's table: answers its keys and
// announces its derived keys. A member of the view model, made with it.
class LVMObservableKeys {
 public:
  LVMObservableKeys(PFObservable& owner, const LVMObservableKeyTable& table);
  ~LVMObservableKeys();
  LVMObservableKeys(const LVMObservableKeys&) = delete;
  LVMObservableKeys& operator=(const LVMObservableKeys&) = delete;

  const LVMObservableKeyTable& table() const { return table_; }
  // The key's value, or none for a key the table does not declare.
  std::optional<PFValue> valueForKey(std::string_view key) const;
  // What the owner's keyPathsForValuesAffectingKey answers for a declared
  // key: nothing (this object announces it), after it started following the
  // key's sources. Undeclared keys: none either.
  void keyWillBeObserved(std::string_view key) const;

  // Brackets a change of an outside source ("@name").
  void sourceWillChange(std::string_view source);
  void sourceDidChange(std::string_view source);

  // While a batch is open, derived keys whose sources change are announced
  // once, when the outermost batch closes.
  class Batch {
   public:
    explicit Batch(LVMObservableKeys& keys);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    LVMObservableKeys& keys_;
  };
  [[nodiscard]] Batch batch() { return Batch(*this); }

 private:
  struct Pending {
    int open = 0;                     // source brackets not yet closed
    bool started = false;             // the key's own change is under way
    std::optional<PFValue> oldValue;  // whenDiffers keys: the value before
  };
  void follow(const std::string& key) const;
  void followSource(const std::string& source) const;
  void followLinkTarget(const std::string& link) const;
  void sourceChanged(const std::string& source, bool prior);
  void begin(const std::string& key);
  void finish(const std::string& key);
  bool dependsOn(const std::string& key, const std::string& other) const;
  void closeRound();

  PFObservable& owner_;
  const LVMObservableKeyTable& table_;
  // The derived keys being followed, and the sources that reach them.
  mutable std::set<std::string, std::less<>> followed_;
  mutable std::map<std::string, std::set<std::string>, std::less<>> dependentsOfSource_;
  mutable std::map<std::string, PFCancelableRef, std::less<>> sourceTokens_;
  // Link -> the keys followed on the object it names, and the tokens there.
  mutable std::map<std::string, std::set<std::string>, std::less<>> followedPaths_;
  mutable std::map<std::string, std::vector<PFCancelableRef>, std::less<>> linkTokens_;
  std::map<std::string, Pending, std::less<>> pending_;
  std::map<std::string, PFValue, std::less<>> frozen_;
  int batchDepth_ = 0;
  // Source changes under way that this object did not announce itself.
  int openChanges_ = 0;
  // Inside this object's own announcement of a derived key.
  int announcing_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
