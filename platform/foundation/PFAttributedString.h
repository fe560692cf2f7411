#pragma once
// Text with attributes over ranges of it. Ranges count bytes of the UTF-8
// text; a range beyond the text is a programming error. Equal when the text
// and the attributes (in order) are; secure coding keeps both, and a decoded
// attribute whose range lies outside the decoded text is left out.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class PFAttributedString : public PFObject {
 public:
  struct Attribute {
    PFRange range;
    std::string name;
    PFValue value;
  };

  PFAttributedString() = default;
  explicit PFAttributedString(std::string string) : string_(std::move(string)) {}
  // Attributes beyond the text are a programming error.
  PFAttributedString(std::string string, std::vector<Attribute> attributes);
  explicit PFAttributedString(PFCoder& coder);

  const std::string& string() const { return string_; }
  // In the order they were added; a later attribute of the same name wins
  // where ranges overlap.
  const std::vector<Attribute>& attributes() const { return attributes_; }
  // The value of `name` at byte `index`, or null.
  PFValue attributeAtIndex(const std::string& name, std::size_t index) const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 protected:
  std::string string_;
  std::vector<Attribute> attributes_;
};

class PFMutableAttributedString : public PFAttributedString {
 public:
  using PFAttributedString::PFAttributedString;
  explicit PFMutableAttributedString(PFCoder& coder) : PFAttributedString(coder) {}
  void addAttribute(std::string name, PFValue value, PFRange range);
};
