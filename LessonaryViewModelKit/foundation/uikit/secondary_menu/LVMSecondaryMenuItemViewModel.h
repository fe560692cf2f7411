#pragma once
// One row of a secondary menu: its texts, image, row button, context menu,
// check state and search segment. It reports taps to its delegate, the menu
// that shows it. A row is compared by its identifier, never by content: a
// row whose check state or style must change is replaced by a new row.
// Screens derive their own rows (and context-menu entries) from these.
// Main thread.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFUUID.h"

class LVMSecondaryMenuItemDelegate;
class MXKApplication;
class MXKCourseBackground;
class MXKCourseMascot;
class MXKImage;

class LVMSecondaryMenuItemViewModel : public std::enable_shared_from_this<LVMSecondaryMenuItemViewModel> {
  LVM_NO_OBSERVABLE_KEYS("a row that must look different is replaced by a new row; taps go to its delegate");

 public:
  enum class Style { standard, navigable, ellipsis };
  enum class TextAlignment { natural, center };
  enum class Color { defaultColor, blue, red, secondaryLabel };
  enum class Position { leading, trailing };

  // A named system symbol.
  class SystemIcon {
   public:
    explicit SystemIcon(std::string systemName, std::optional<double> pointSize = std::nullopt)
        : systemName_(std::move(systemName)), pointSize_(pointSize) {}
    const std::string& systemName() const { return systemName_; }
    std::optional<double> pointSize() const { return pointSize_; }

   private:
    std::string systemName_;
    std::optional<double> pointSize_;
  };

  // A class badge.
  struct CourseImage {
    std::shared_ptr<MXKCourseMascot> mascot;
    std::shared_ptr<MXKCourseBackground> courseBackground;
  };

  // Where a row's image or button picture comes from.
  struct IconSource {
    std::shared_ptr<SystemIcon> icon;
  };
  struct ImageSource {
    std::shared_ptr<MXKImage> image;  // may be empty
  };
  struct AppSource {
    std::shared_ptr<MXKApplication> app;
  };
  struct CourseSource {
    CourseImage course;
  };
  // Blank space without a picture.
  struct PaddingSource {};
  using MenuImageSource = std::variant<IconSource, ImageSource, AppSource, CourseSource, PaddingSource>;
  using MenuButtonSource = std::variant<IconSource, ImageSource>;

  // A picture on one side of the row, tinted: what the row's image and its
  // button have in common.
  template <class Source>
  class Picture {
   public:
    Picture(Source source, Position position, Color tintColor)
        : source_(std::move(source)), position_(position), tintColor_(tintColor) {}
    Position position() const { return position_; }
    void setPosition(Position value) { position_ = value; }
    Color tintColor() const { return tintColor_; }
    void setTintColor(Color value) { tintColor_ = value; }
    // The symbol when the picture is one.
    std::shared_ptr<SystemIcon> systemIcon() const {
      if (const auto* icon = std::get_if<IconSource>(&source_)) return icon->icon;
      return nullptr;
    }

   protected:
    Source source_;

   private:
    Position position_;
    Color tintColor_;
  };

  class MenuImage : public Picture<MenuImageSource> {
   public:
    using Picture::Picture;
    // The one shared blank image: an unnamed symbol on the leading side.
    static const std::shared_ptr<MenuImage>& empty();
    const MenuImageSource& imageType() const { return source_; }
    void setImageType(MenuImageSource value) { source_ = std::move(value); }
  };

  class MenuButton : public Picture<MenuButtonSource> {
   public:
    using Picture::Picture;
    const MenuButtonSource& buttonType() const { return source_; }
    void setButtonType(MenuButtonSource value) { source_ = std::move(value); }
  };

  // An entry of a row's context menu; screens derive entries that carry
  // their own option.
  class ContextMenuItem {
   public:
    explicit ContextMenuItem(std::string title) : title_(std::move(title)) {}
    virtual ~ContextMenuItem() = default;
    const std::string& title() const { return title_; }

   private:
    std::string title_;
  };

  class ContextMenu {
   public:
    explicit ContextMenu(std::vector<std::shared_ptr<ContextMenuItem>> menuItems) : menuItems_(std::move(menuItems)) {}
    const std::vector<std::shared_ptr<ContextMenuItem>>& menuItems() const { return menuItems_; }

   private:
    std::vector<std::shared_ptr<ContextMenuItem>> menuItems_;
  };

  struct Options {
    std::optional<std::string> searchSegment;
    std::shared_ptr<MenuImage> image;
    std::string description;
    std::optional<std::string> secondaryDescription;
    TextAlignment textAlignment = TextAlignment::natural;
    Style style = Style::standard;
    Color textColor = Color::defaultColor;
    // Not kept: the row's image has its own tint.
    Color imageColor = Color::defaultColor;
    bool isSelected = false;
    bool isEnabled = true;
    // An empty list still gives the row an (empty) context menu.
    std::optional<std::vector<std::shared_ptr<ContextMenuItem>>> contextMenuItems;
    bool useLargeIconsInVarnix = false;
  };

  explicit LVMSecondaryMenuItemViewModel(Options options);
  // A section's header row with the given text.
  struct SectionHeader {};
  LVMSecondaryMenuItemViewModel(SectionHeader, std::string sectionHeader);
  virtual ~LVMSecondaryMenuItemViewModel();
  LVMSecondaryMenuItemViewModel(const LVMSecondaryMenuItemViewModel&) = delete;
  LVMSecondaryMenuItemViewModel& operator=(const LVMSecondaryMenuItemViewModel&) = delete;

  const PFUUID& id() const { return id_; }
  // The anchor of a menu opened from this row.
  virtual std::string popoverSourceViewId() const { return id_.UUIDString(); }

  virtual std::shared_ptr<LVMSecondaryMenuItemDelegate> delegate() const { return delegate_.lock(); }
  virtual void setDelegate(std::weak_ptr<LVMSecondaryMenuItemDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::optional<std::string>& searchSegment() const { return searchSegment_; }
  virtual const std::string& description() const { return description_; }
  virtual void setDescription(std::string value) { description_ = std::move(value); }
  virtual const std::optional<std::string>& secondaryDescription() const { return secondaryDescription_; }
  virtual void setSecondaryDescription(std::optional<std::string> value) { secondaryDescription_ = std::move(value); }
  TextAlignment textAlignment() const { return textAlignment_; }
  bool isNavigable() const { return isNavigable_; }
  virtual bool isCheckable() const { return isCheckable_; }
  virtual void setCheckable(bool value) { isCheckable_ = value; }
  virtual const std::shared_ptr<MenuImage>& menuImage() const { return menuImage_; }
  virtual void setMenuImage(std::shared_ptr<MenuImage> value) { menuImage_ = std::move(value); }
  virtual const std::shared_ptr<MenuButton>& menuButton() const { return menuButton_; }
  virtual void setMenuButton(std::shared_ptr<MenuButton> value) { menuButton_ = std::move(value); }
  bool isSelected() const { return isSelected_; }
  virtual bool isEnabled() const { return isEnabled_; }
  virtual void setEnabled(bool value) { isEnabled_ = value; }
  bool isHeader() const { return isHeader_; }
  virtual bool useLargeIconsInVarnix() const { return useLargeIconsInVarnix_; }
  virtual void setUseLargeIconsInVarnix(bool value) { useLargeIconsInVarnix_ = value; }
  Style style() const { return style_; }
  Color textColor() const { return textColor_; }
  virtual const std::shared_ptr<ContextMenu>& contextMenu() const { return contextMenu_; }
  virtual void setContextMenu(std::shared_ptr<ContextMenu> value) { contextMenu_ = std::move(value); }

  // The row's own image, then, on the desktop build and for a checkable row,
  // its check mark (a blank image when unchecked). Made on each read.
  virtual std::vector<std::shared_ptr<MenuImage>> images() const;
  // "Selected" for a checked row of a checkable menu.
  virtual std::optional<std::string> accessibilityValue() const;

  // The view calls these on the user's actions; each reaches the delegate,
  // if it is still there.
  virtual void select();
  // Owners call it after changing the row.
  virtual void reload();
  // Without a row button it does nothing.
  void buttonTapped();
  void contextMenuItemSelected(const std::shared_ptr<ContextMenuItem>& menuItem);

  bool operator==(const LVMSecondaryMenuItemViewModel& other) const { return id_ == other.id_; }
  virtual std::size_t hash() const;

 protected:
  virtual std::shared_ptr<MenuImage> checkmarkImage() const;

 private:
  PFUUID id_;
  std::optional<std::string> searchSegment_;
  std::weak_ptr<LVMSecondaryMenuItemDelegate> delegate_;
  std::string description_;
  std::optional<std::string> secondaryDescription_;
  TextAlignment textAlignment_ = TextAlignment::natural;
  bool isNavigable_ = false;
  bool isCheckable_ = false;
  std::shared_ptr<MenuImage> menuImage_;
  std::shared_ptr<MenuButton> menuButton_;
  bool isSelected_ = false;
  bool isEnabled_ = true;
  bool isHeader_ = false;
  bool useLargeIconsInVarnix_ = false;
  Style style_ = Style::standard;
  Color textColor_ = Color::defaultColor;
  std::shared_ptr<ContextMenu> contextMenu_;
};

// What a row reports: the menu that shows it.
class LVMSecondaryMenuItemDelegate {
 public:
  using Item = LVMSecondaryMenuItemViewModel;
  virtual ~LVMSecondaryMenuItemDelegate() = default;
  virtual void secondaryMenuItemSelected(const std::shared_ptr<Item>& item) = 0;
  virtual void secondaryMenuItemReloaded(const std::shared_ptr<Item>& item) = 0;
  virtual void secondaryMenuItemSelectedContextMenuItem(const std::shared_ptr<Item>& item,
                                                        const std::shared_ptr<Item::ContextMenuItem>& menuItem) = 0;
  virtual void secondaryMenuItemSelectedMenuButton(const std::shared_ptr<Item>& item,
                                                   const std::shared_ptr<Item::MenuButton>& button) = 0;
};
