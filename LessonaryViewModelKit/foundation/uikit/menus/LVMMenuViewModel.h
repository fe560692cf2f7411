#pragma once
// A menu of sections of elements, built when it is read: every read of
// sections() runs the section builder again, and every read of a section's
// elements() its element builder, so a menu shows what its builders give at
// the moment it opens. Toolbar items open it, and screens use it for the
// context menus of their rows. A value; main thread.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMResultBuilder.h"

class LVMMenuViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  class Element {
   public:
    // A set of drawing options (destructive 1, disabled 2, selected 4).
    struct Appearance {
      std::uint64_t rawValue = 0;

      static constexpr std::uint64_t destructiveBit = 1, disabledBit = 2, selectedBit = 4;
      static constexpr Appearance destructive() { return {destructiveBit}; }
      static constexpr Appearance disabled() { return {disabledBit}; }
      static constexpr Appearance selected() { return {selectedBit}; }

      constexpr Appearance() = default;
      constexpr Appearance(std::uint64_t raw) : rawValue(raw) {}
      // The union of the listed options.
      constexpr Appearance(std::initializer_list<Appearance> options) {
        for (Appearance option : options) rawValue |= option.rawValue;
      }

      constexpr bool isEmpty() const { return rawValue == 0; }
      constexpr bool contains(Appearance other) const { return (rawValue & other.rawValue) == other.rawValue; }
      constexpr bool isSubsetOf(Appearance other) const { return other.contains(*this); }
      constexpr bool isSupersetOf(Appearance other) const { return contains(other); }
      constexpr void insert(Appearance other) { rawValue |= other.rawValue; }
      constexpr void remove(Appearance other) { rawValue &= ~other.rawValue; }
      constexpr Appearance unionWith(Appearance other) const { return {rawValue | other.rawValue}; }
      constexpr Appearance intersection(Appearance other) const { return {rawValue & other.rawValue}; }
      constexpr Appearance symmetricDifference(Appearance other) const { return {rawValue ^ other.rawValue}; }
      constexpr bool operator==(const Appearance&) const = default;
    };

    Element(std::string id, std::string title, std::optional<std::string> iconName, Appearance appearance,
            std::function<void()> select)
        : id_(std::move(id)),
          title_(std::move(title)),
          iconName_(std::move(iconName)),
          appearance_(appearance),
          select_(std::move(select)) {}

    const std::string& id() const { return id_; }
    const std::string& title() const { return title_; }
    // A symbol image name.
    const std::optional<std::string>& iconName() const { return iconName_; }
    Appearance appearance() const { return appearance_; }
    void setAppearance(Appearance appearance) { appearance_ = appearance; }
    // The user chose the element.
    void select() const {
      if (select_) select_();
    }

   private:
    std::string id_;
    std::string title_;
    std::optional<std::string> iconName_;
    Appearance appearance_;
    std::function<void()> select_;
  };

  using ElementBuilder = LVMResultBuilder<Element>;
  using Elements = std::vector<Element>;

  class Section {
   public:
    explicit Section(std::function<Elements()> elementBuilder) : elementBuilder_(std::move(elementBuilder)) {}
    Elements elements() const { return elementBuilder_(); }

   private:
    std::function<Elements()> elementBuilder_;
  };

  using SectionBuilder = LVMResultBuilder<Section>;
  using Sections = std::vector<Section>;

  explicit LVMMenuViewModel(std::function<Sections()> sectionBuilder) : sectionBuilder_(std::move(sectionBuilder)) {}
  // A menu of one section with these elements.
  static LVMMenuViewModel withElementBuilder(std::function<Elements()> elementBuilder) {
    return LVMMenuViewModel([elementBuilder = std::move(elementBuilder)] { return Sections{Section(elementBuilder)}; });
  }

  Sections sections() const { return sectionBuilder_(); }

 private:
  std::function<Sections()> sectionBuilder_;
};
