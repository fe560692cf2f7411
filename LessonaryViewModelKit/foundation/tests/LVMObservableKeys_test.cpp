// The observable-key lists: derived keys announced once per change (a link
// and the paths through it, a batch of source changes), keys compared
// before they are announced, old values, links that name another object,
// outside sources, and nothing followed until a key is observed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"

namespace {

// A linked object that announces its own "on" key through PFObservable alone, with no key table;
// Node reaches it through the path "leaf.on".
class Leaf : public PFObject, public PFObservable {
 public:
  bool isOn() const { return on_; }
  void setOn(bool on) {
    // The comparison keeps a repeated setOn from being heard at all, so a count in the tests
    // stands for a real flip.
    if (on != on_) setValueAnnouncing("on", on_, on);
  }
  PFValue valueForKey(std::string_view key) const override {
    if (key == "on") return PFValue(on_);
    return PFObservable::valueForKey(key);
  }

 private:
  bool on_ = false;
};

// Holds three stored values and a link, each announced by its setter, and computes the other keys
// from them on demand. keys_ turns a change of a source into announcements for the keys declared
// as depending on it, so a new derived getter needs its sources listed in the table too.
class Node : public PFObject, public PFObservable {
 public:
  int width() const { return width_; }
  void setWidth(int width) { setValueAnnouncing("width", width_, width); }
  int height() const { return height_; }
  void setHeight(int height) { setValueAnnouncing("height", height_, height); }
  const std::shared_ptr<Leaf>& leaf() const { return leaf_; }
  void setLeaf(std::shared_ptr<Leaf> leaf) { setValueAnnouncing("leaf", leaf_, std::move(leaf)); }
  int outside() const { return outside_; }
  // A key starting with "@" stands for a source that no setValueAnnouncing call covers, so the
  // owner has to bracket the write by hand. The first call must come before the write: that is
  // when the old value can still be read, 0 in the test that sets 7.
  void setOutside(int value) {
    keys_.sourceWillChange("@outside");
    outside_ = value;
    keys_.sourceDidChange("@outside");
  }
  // The batch object lives to the end of the function, so it closes after both setters have run.
  // Going from 1 by 2 to 4 by 3, "area" is heard once as 2 to 12, and the 8 in between is not
  // reported.
  void setBoth(int width, int height) {
    auto batch = keys_.batch();
    setWidth(width);
    setHeight(height);
  }

  int area() const { return width_ * height_; }
  bool isWide() const { return width_ > height_; }
  bool leafOn() const { return leaf_ && leaf_->isOn(); }
  // Built from two derived values, so one width change reaches it by two paths. Equal sides count
  // as tall, because isWide needs a strictly greater width.
  std::string label() const { return (isWide() ? "wide " : "tall ") + std::to_string(area()); }

  // The table is a function-local static, built on first use and shared by every Node; what
  // belongs to one object sits in its keys_.
  static const LVMObservableKeyTable& observableKeys() {
    static const LVMObservableKeyTable table = LVMObservableKeyList<Node>()
                                                   .key("width", &Node::width)
                                                   .key("height", &Node::height)
                                                   .key("leaf", &Node::leaf)
                                                   .key("area", &Node::area, {"width", "height"})
                                                   .keyWhenDiffers("wide", &Node::isWide, {"width", "height"})
                                                   .key("label", &Node::label, {"area", "wide"})
                                                   .key("leafOn", &Node::leafOn, {"leaf.on"})
                                                   .key("outside", &Node::outside, {"@outside"})
                                                   .link("leaf", [](const Node& node) -> PFObservable* {
                                                     // Answers the leaf held at the moment of asking, or
                                                     // null when there is none, which is why the link can
                                                     // be followed again after setLeaf.
                                                     return node.leaf_.get();
                                                   })
                                                   .done("Node");
    return table;
  }
  PFValue valueForKey(std::string_view key) const override {
    // An empty answer means the table does not declare the key, and the base class then decides;
    // the tests expect null for such a key.
    if (auto value = keys_.valueForKey(key)) return *value;
    return PFObservable::valueForKey(key);
  }
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override {
    // Being asked for a key's dependencies serves as the notice that it is about to be observed,
    // and lets keys_ begin following its sources. The returned set stays empty because keys_
    // announces the dependent keys itself.
    keys_.keyWillBeObserved(key);
    return {};
  }

 private:
  int width_ = 1;
  int height_ = 2;
  int outside_ = 0;
  std::shared_ptr<Leaf> leaf_;
  // Declared last, so it is destroyed first, while leaf_ and the numbers it reads still exist.
  LVMObservableKeys keys_{*this, observableKeys()};
};

// Every change heard per key, with its old and new values.
struct Ear {
  // The callbacks capture this, so an Ear has to stay at one address while it listens. On
  // destruction the tokens go before heard, since they are declared after it.
  Ear(PFObservable& object, std::vector<std::string> keys) {
    for (const auto& key : keys)
      tokens.push_back(object.addObserver(key, PFKeyValueObservingOptionNew | PFKeyValueObservingOptionOld,
                                          [this, key](const PFKeyValueChange& change) { heard[key].push_back(change); }));
  }
  // Looks before calling at(), so a key that stayed silent counts as 0 instead of throwing.
  std::size_t count(const std::string& key) const { return heard.count(key) ? heard.at(key).size() : 0; }
  std::map<std::string, std::vector<PFKeyValueChange>> heard;
  std::vector<PFCancelableRef> tokens;
};

}  // namespace

TEST(LVMObservableKeys, KeysAnswerTheirGettersAndUndeclaredKeysAreNull) {
  // A new Node is 1 by 2 without a leaf: area 2, not wide, "tall 2". leafOn checks for the missing
  // leaf and answers false, while "leaf" itself reads as null.
  auto node = std::make_shared<Node>();
  EXPECT_EQ(node->valueForKey("area"), PFValue(2));
  EXPECT_EQ(node->valueForKey("wide"), PFValue(false));
  EXPECT_EQ(node->valueForKey("label"), PFValue("tall 2"));
  EXPECT_EQ(node->valueForKey("leafOn"), PFValue(false));
  EXPECT_EQ(node->valueForKey("leaf"), PFValue());
  EXPECT_EQ(node->valueForKey("nothing"), PFValue());
}

TEST(LVMObservableKeys, OneSourceChangeAnnouncesEachDependentOnceWithOldAndNewValues) {
  auto node = std::make_shared<Node>();
  Ear ear(*node, {"area", "label", "wide"});
  // Width goes from 1 to 3 at height 2, so the area goes from 2 to 6 and wide from false to true.
  // Neither "width" nor "height" is observed here, so the derived keys must be announced without
  // an observer on their sources.
  node->setWidth(3);
  ASSERT_EQ(ear.count("area"), 1u);
  EXPECT_EQ(ear.heard["area"][0].oldValue, PFValue(2));
  EXPECT_EQ(ear.heard["area"][0].newValue, PFValue(6));
  // "label" depends on "area" and "wide", both changed by this one change.
  ASSERT_EQ(ear.count("label"), 1u);
  EXPECT_EQ(ear.heard["label"][0].oldValue, PFValue("tall 2"));
  EXPECT_EQ(ear.heard["label"][0].newValue, PFValue("wide 6"));
  ASSERT_EQ(ear.count("wide"), 1u);
  EXPECT_EQ(ear.heard["wide"][0].oldValue, PFValue(false));
  EXPECT_EQ(ear.heard["wide"][0].newValue, PFValue(true));
}

TEST(LVMObservableKeys, AKeyComparedBeforeItIsAnnouncedStaysSilentWhileItsValueHolds) {
  auto node = std::make_shared<Node>();
  Ear ear(*node, {"area", "wide"});
  // At 1 by 5 the area moves from 2 to 5 but wide stays false, and keyWhenDiffers holds the
  // announcement back. The later 6 by 5 flips it.
  node->setHeight(5);  // still tall
  EXPECT_EQ(ear.count("area"), 1u);
  EXPECT_EQ(ear.count("wide"), 0u);
  node->setWidth(6);  // now wide
  EXPECT_EQ(ear.count("wide"), 1u);
}

TEST(LVMObservableKeys, ABatchAnnouncesEachDerivedKeyOnceWhenItCloses) {
  auto node = std::make_shared<Node>();
  Ear ear(*node, {"area", "label", "width", "height", "wide"});
  node->setBoth(4, 3);
  EXPECT_EQ(ear.count("width"), 1u);
  EXPECT_EQ(ear.count("height"), 1u);
  ASSERT_EQ(ear.count("area"), 1u) << "two sources in one batch are one change";
  EXPECT_EQ(ear.heard["area"][0].oldValue, PFValue(2));
  EXPECT_EQ(ear.heard["area"][0].newValue, PFValue(12));
  ASSERT_EQ(ear.count("label"), 1u);
  EXPECT_EQ(ear.heard["label"][0].newValue, PFValue("wide 12"));
  ASSERT_EQ(ear.count("wide"), 1u);

  // A batch whose changes cancel out leaves a compared key silent.
  node->setBoth(3, 4);
  // The two calls take wide to false at 3 by 4 and back to true at 4 by 3, which adds two
  // announcements to the earlier one. Each call closes its own batch, so they do not cancel each
  // other.
  node->setBoth(4, 3);
  EXPECT_EQ(ear.count("wide"), 3u);
  {
    // A fresh Ear counts from zero. Going from 4 by 3 to 5 by 3 stays wide, so nothing may be
    // heard.
    Ear quiet(*node, {"wide"});
    node->setBoth(5, 3);
    EXPECT_EQ(quiet.count("wide"), 0u);
  }
}

TEST(LVMObservableKeys, ALinkFollowsTheObjectItNamesNowAndAnnouncesOnceWhenReplaced) {
  auto node = std::make_shared<Node>();
  auto first = std::make_shared<Leaf>();
  auto second = std::make_shared<Leaf>();
  second->setOn(true);
  // Set before the Ear exists, so this link change is not part of the counts below.
  node->setLeaf(first);
  Ear ear(*node, {"leafOn"});
  first->setOn(true);
  EXPECT_EQ(ear.count("leafOn"), 1u);
  first->setOn(false);
  EXPECT_EQ(ear.count("leafOn"), 2u);

  // Replacing the leaf touches both the link and the path through it, yet has to be heard once.
  // The first leaf is off and the second on, so the new value is true.
  node->setLeaf(second);
  ASSERT_EQ(ear.count("leafOn"), 3u) << "the new object is one change";
  EXPECT_EQ(ear.heard["leafOn"][2].newValue, PFValue(true));
  first->setOn(true);
  EXPECT_EQ(ear.count("leafOn"), 3u) << "the old object is no longer followed";
  second->setOn(false);
  EXPECT_EQ(ear.count("leafOn"), 4u);
  // The second leaf is already off, so leafOn is false before and after. It is still announced,
  // because it was declared with key and not keyWhenDiffers.
  node->setLeaf(nullptr);
  EXPECT_EQ(ear.count("leafOn"), 5u);
  // A leaf that goes away while followed leaves nothing behind.
  auto third = std::make_shared<Leaf>();
  node->setLeaf(third);
  node->setLeaf(nullptr);
  // The node has let go of this leaf and the test drops its own reference, so the read that
  // follows must not depend on it.
  third.reset();
  EXPECT_EQ(node->valueForKey("leafOn"), PFValue(false));
}

TEST(LVMObservableKeys, OutsideSourcesAreBracketedByTheirOwner) {
  auto node = std::make_shared<Node>();
  Ear ear(*node, {"outside"});
  node->setOutside(7);
  ASSERT_EQ(ear.count("outside"), 1u);
  EXPECT_EQ(ear.heard["outside"][0].oldValue, PFValue(0));
  EXPECT_EQ(ear.heard["outside"][0].newValue, PFValue(7));
}

TEST(LVMObservableKeys, NothingIsFollowedUntilAKeyIsObservedAndAnObserverMayReleaseTheOwner) {
  auto node = std::make_shared<Node>();
  auto leaf = std::make_shared<Leaf>();
  node->setLeaf(leaf);
  // Holding a leaf is not enough to follow it; the observer on "leafOn" added below is what puts
  // one on the leaf's "on".
  EXPECT_FALSE(leaf->hasObserversForKey("on"));
  EXPECT_FALSE(node->hasObserversForKey("width"));
  // The Prior option also calls back before the change. The lambda holds node by reference, so the
  // reset destroys the Node while the leaf's change is still being passed through its keys_.
  PFCancelableRef token = node->addObserver("leafOn", PFKeyValueObservingOptionPrior, [&](const PFKeyValueChange& change) {
    // The view goes away with its model on the first word of a change.
    if (change.isPrior) node.reset();
  });
  EXPECT_TRUE(leaf->hasObserversForKey("on"));
  leaf->setOn(true);
  EXPECT_EQ(node, nullptr);
  // The Node's end must take its observer off the leaf, which lives on. The next change then runs
  // with nobody left to tell.
  EXPECT_FALSE(leaf->hasObserversForKey("on"));
  leaf->setOn(false);
}
