/*
 * Moves the version record of an agenda between three fields, a keyed dictionary and a keyed
 * archive. Reading a dictionary checks all three keys before anything is built, then gives the
 * base a copy of the whole dictionary. Writing starts from those retained entries and lays the
 * fields over them. The archive carries the three fields alone, and equality and hash look at
 * nothing else, so retained entries never affect a comparison.
 */
#include "MentorixKit/agenda_model/MXKAgendaVersion.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKAgendaVersion, MXKDictionaryCodableObject);

namespace {
// These three keys serve both the dictionary and the archive, so changing one alters both stored
// forms.
constexpr const char* kCompatibilityVersion = "compatibilityVersion";
constexpr const char* kTabrixMinimum = "TabrixMinimumAppVersion";
constexpr const char* kVarnixMinimum = "VarnixMinimumAppVersion";
}  // namespace

MXKAgendaVersion::MXKAgendaVersion() : MXKAgendaVersion(1, "3.6", "2.6") {}

MXKAgendaVersion::MXKAgendaVersion(std::int64_t compatibilityVersion, std::string TabrixMinimumAppVersion,
                                   std::string VarnixMinimumAppVersion)
    : compatibilityVersion_(compatibilityVersion),
      TabrixMinimumAppVersion_(std::move(TabrixMinimumAppVersion)),
      VarnixMinimumAppVersion_(std::move(VarnixMinimumAppVersion)) {}

MXKAgendaVersion::MXKAgendaVersion(PFValue::Dictionary dictionary, std::int64_t compatibilityVersion,
                                   std::string TabrixMinimumAppVersion, std::string VarnixMinimumAppVersion)
    : MXKDictionaryCodableObject(std::move(dictionary)),
      compatibilityVersion_(compatibilityVersion),
      TabrixMinimumAppVersion_(std::move(TabrixMinimumAppVersion)),
      VarnixMinimumAppVersion_(std::move(VarnixMinimumAppVersion)) {}

// Decoding cannot refuse: a number that does not convert becomes 0 and an absent string becomes
// empty, where initWithDictionary would return null. The retained dictionary starts empty.
MXKAgendaVersion::MXKAgendaVersion(PFCoder& coder)
    : compatibilityVersion_(MXKNumberSigned(coder.decodeNumberForKey(kCompatibilityVersion)).value_or(0)),
      TabrixMinimumAppVersion_(coder.decodeStringForKey(kTabrixMinimum).value_or("")),
      VarnixMinimumAppVersion_(coder.decodeStringForKey(kVarnixMinimum).value_or("")) {}

std::shared_ptr<MXKAgendaVersion> MXKAgendaVersion::initWithDictionary(const PFValue::Dictionary& dictionary) {
  // Fractions are cut and booleans count as numbers, so 1.9 and true both read as 1.
  auto compatibility = MXKDictionarySigned(dictionary, kCompatibilityVersion);
  auto* tabrix = MXKDictionaryString(dictionary, kTabrixMinimum);
  auto* varnix = MXKDictionaryString(dictionary, kVarnixMinimum);
  // This tests presence, not content: version 0 or an empty string passes.
  if (!compatibility || !tabrix || !varnix) return nullptr;
  return std::shared_ptr<MXKAgendaVersion>(new MXKAgendaVersion(dictionary, *compatibility, *tabrix, *varnix));
}

PFValue::Dictionary MXKAgendaVersion::dictionaryValue() const {
  auto dictionary = MXKDictionaryCodableObject::dictionaryValue();
  // Assigning replaces the retained entry, so a dictionary read with 1.9 is written back with 1.
  dictionary.insert_or_assign(kCompatibilityVersion, compatibilityVersion_);
  dictionary.insert_or_assign(kTabrixMinimum, TabrixMinimumAppVersion_);
  dictionary.insert_or_assign(kVarnixMinimum, VarnixMinimumAppVersion_);
  return dictionary;
}

void MXKAgendaVersion::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(compatibilityVersion_, kCompatibilityVersion);
  coder.encodeValue(TabrixMinimumAppVersion_, kTabrixMinimum);
  coder.encodeValue(VarnixMinimumAppVersion_, kVarnixMinimum);
}

bool MXKAgendaVersion::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The exact class match must come first, because the static_cast below checks nothing itself.
  if (other.className() != className()) return false;
  auto& version = static_cast<const MXKAgendaVersion&>(other);
  return compatibilityVersion_ == version.compatibilityVersion_ &&
         TabrixMinimumAppVersion_ == version.TabrixMinimumAppVersion_ &&
         VarnixMinimumAppVersion_ == version.VarnixMinimumAppVersion_;
}

std::size_t MXKAgendaVersion::hash() const {
  // XOR ignores order, so "3.6" with "2.6" hashes the same as the two swapped; isEqual still tells
  // them apart.
  return std::hash<std::int64_t>()(compatibilityVersion_) ^ MXKHashString(TabrixMinimumAppVersion_) ^
         MXKHashString(VarnixMinimumAppVersion_);
}
