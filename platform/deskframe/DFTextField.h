#pragma once
// A label or an editable field: its text (or the placeholder while empty),
// font, colour, alignment and line rules, drawn with pango. A secure field
// draws bullets. `typeText` stands in for the user's typing: it replaces the
// text and tells the delegate, as each keystroke does.

#include <memory>
#include <optional>
#include <string>

#include "platform/deskframe/DFView.h"

class DFTextField;

class DFTextFieldDelegate {
 public:
  virtual ~DFTextFieldDelegate() = default;
  virtual void controlTextDidChange(DFTextField& field) = 0;
};

class DFTextField : public DFView {
 public:
  // The toolkit's alignment numbers.
  enum class Alignment : int { left = 0, right = 1, center = 2, justified = 3, natural = 4 };

  explicit DFTextField(PFRect frame = {}, bool secure = false) : DFView(frame), secure_(secure) {}
  // Not editable, not selectable, wrapping, no line limit.
  static std::shared_ptr<DFTextField> wrappingLabelWithString(std::string text);

  bool isSecure() const { return secure_; }
  const std::string& stringValue() const { return text_; }
  void setStringValue(std::string text);
  const std::string& placeholderString() const { return placeholder_; }
  void setPlaceholderString(std::string text) { placeholder_ = std::move(text); }
  const DFFont& font() const { return font_; }
  void setFont(DFFont font) { font_ = font; }
  const DFColor& textColor() const { return textColor_; }
  void setTextColor(DFColor color) { textColor_ = color; }
  Alignment alignment() const { return alignment_; }
  void setAlignment(Alignment alignment) { alignment_ = alignment; }
  bool isEditable() const { return editable_; }
  void setEditable(bool value) { editable_ = value; }
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool value) { selectable_ = value; }
  bool usesSingleLineMode() const { return singleLine_; }
  void setUsesSingleLineMode(bool value) { singleLine_ = value; }
  // 0: no limit.
  long maximumNumberOfLines() const { return maximumLines_; }
  void setMaximumNumberOfLines(long lines) { maximumLines_ = lines; }
  bool truncatesLastVisibleLine() const { return truncatesLastLine_; }
  void setTruncatesLastVisibleLine(bool value) { truncatesLastLine_ = value; }
  std::shared_ptr<DFTextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<DFTextFieldDelegate>& delegate) { delegate_ = delegate; }
  // The whole text selected (a field's editor selects it all when asked).
  bool isTextSelected() const { return textSelected_; }
  void selectText() { textSelected_ = true; }

  void typeText(std::string text);
  // The lines the text takes at `width` (after the line limit) and whether
  // the last shown line was cut short.
  struct TextLayout {
    PFSize size;
    int lines = 0;
    bool truncated = false;
  };
  TextLayout layoutForWidth(double width) const;

  PFSize fittingSizeForWidth(double width) override;
  bool hasIntrinsicContentSize() const override { return true; }
  void drawContent(DFDrawingContext& context) override;

 private:
  bool secure_;
  std::string text_;
  std::string placeholder_;
  DFFont font_;
  DFColor textColor_ = DFColor::black();
  Alignment alignment_ = Alignment::natural;
  bool editable_ = true;
  bool selectable_ = true;
  bool singleLine_ = true;
  long maximumLines_ = 1;
  bool truncatesLastLine_ = false;
  bool textSelected_ = false;
  std::weak_ptr<DFTextFieldDelegate> delegate_;
};
