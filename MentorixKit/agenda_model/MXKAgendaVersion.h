#pragma once
// The format version of an agenda file: its generation and the oldest app
// versions of each platform that can open it. Keys "compatibilityVersion",
// "TabrixMinimumAppVersion", "VarnixMinimumAppVersion", all required.
// Immutable. Two versions are equal when their exact class and all three
// fields are: a version read from a file equals one made in code with the
// same values (comparing only the retained dictionaries would make every
// version made in code equal to every other).

#include <cstdint>
#include <memory>
#include <string>

#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"

class MXKAgendaVersion : public MXKDictionaryCodableObject {
 public:
  // The current version: 1, "3.6" for the mobile app, "2.6" for the desktop app.
  MXKAgendaVersion();
  MXKAgendaVersion(std::int64_t compatibilityVersion, std::string TabrixMinimumAppVersion,
                   std::string VarnixMinimumAppVersion);
  explicit MXKAgendaVersion(PFCoder& coder);

  static std::shared_ptr<MXKAgendaVersion> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  std::int64_t compatibilityVersion() const { return compatibilityVersion_; }
  const std::string& TabrixMinimumAppVersion() const { return TabrixMinimumAppVersion_; }
  const std::string& VarnixMinimumAppVersion() const { return VarnixMinimumAppVersion_; }

  std::shared_ptr<const MXKAgendaVersion> copy() const { return sharedAs<MXKAgendaVersion>(); }

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 private:
  MXKAgendaVersion(PFValue::Dictionary dictionary, std::int64_t compatibilityVersion,
                   std::string TabrixMinimumAppVersion, std::string VarnixMinimumAppVersion);

  std::int64_t compatibilityVersion_ = 1;
  std::string TabrixMinimumAppVersion_;
  std::string VarnixMinimumAppVersion_;
};

using MXKAgendaVersionRef = std::shared_ptr<const MXKAgendaVersion>;
