/*
 * Identifies a student and, optionally, one device, and converts the pair between a keyed archive,
 * JSON text and a comma-separated list of Base64 pieces, each holding one JSON text. Reading a
 * list goes from the piece through initWithString() to initWithDictionary(); writing goes back
 * through dictionaryValue() and stringValue(). An absent device stays distinct from an empty one
 * in these forms. The JSON text is cached on first use, so the identifiers must not change
 * afterwards.
 */
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"

#include <functional>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFJSON.h"

PF_REGISTER_CLASS(MXKStudentDevicePairIdentifier, PFObject);

namespace {
constexpr const char* kStudentIdentifierKey = "studentIdentifier";
constexpr const char* kDeviceIdentifierKey = "deviceIdentifier";

// The standard Base64 alphabet and its padding sign. The comma is not part of it, which is why it
// can separate the pieces of a list.
bool isBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}
}  // namespace

MXKStudentDevicePairIdentifier::MXKStudentDevicePairIdentifier(std::string studentIdentifier,
                                                               std::optional<std::string> deviceIdentifier)
    : studentIdentifier_(std::move(studentIdentifier)), deviceIdentifier_(std::move(deviceIdentifier)) {}

MXKStudentDevicePairIdentifier::MXKStudentDevicePairIdentifier(PFCoder& coder) {
  auto student = coder.decodeStringForKey(kStudentIdentifierKey);
  deviceIdentifier_ = coder.decodeStringForKey(kDeviceIdentifierKey);
  // An error the coder already holds is kept, so the one below does not hide the first cause.
  if (coder.error()) return;
  if (!student) {
    coder.failWithError(PFError::errorWithDomain(
        PFCocoaErrorDomain, PFCoderValueNotFoundError,
        {{PFLocalizedDescriptionKey, std::string("The archived student-device pair has no student identifier.")}}));
    return;
  }
  studentIdentifier_ = std::move(*student);
}

std::shared_ptr<MXKStudentDevicePairIdentifier> MXKStudentDevicePairIdentifier::initWithDictionary(
    const PFValue& dictionary) {
  const std::string* student = dictionary[kStudentIdentifierKey].stringValue();
  if (!student || student->empty()) return nullptr;
  std::optional<std::string> device;
  // Without the key the pair has no device, but a value that is not a string rejects the whole
  // dictionary: a device of 7 gives null, while an empty string gives a pair with an empty device.
  if (dictionary.contains(kDeviceIdentifierKey)) {
    const std::string* value = dictionary[kDeviceIdentifierKey].stringValue();
    if (!value) return nullptr;
    device = *value;
  }
  return std::make_shared<MXKStudentDevicePairIdentifier>(*student, std::move(device));
}

std::shared_ptr<MXKStudentDevicePairIdentifier> MXKStudentDevicePairIdentifier::initWithString(std::string_view text) {
  PFErrorRef error;
  std::optional<PFValue> parsed = PFJSON::parse(text, 0, &error);
  // Text such as [1] parses but is not a dictionary. There is no parse error to show then, so the
  // log gets "(null)".
  if (!parsed || !parsed->isDictionary()) {
    mxk_lessonaryGeneral().error("Failed to parse dictionary from %{public}@ string. Error: %{public}@",
                                 std::string("MXKStudentDevicePairIdentifier"),
                                 parsed ? std::string("(null)") : PFVerboseDescription(error, "(null)"));
    return nullptr;
  }
  return initWithDictionary(*parsed);
}

PFValue MXKStudentDevicePairIdentifier::dictionaryValue() const {
  PFValue::Dictionary dictionary;
  // The key is left out when there is no device; a null value in its place would be refused by
  // initWithDictionary().
  if (deviceIdentifier_) dictionary.emplace(kDeviceIdentifierKey, *deviceIdentifier_);
  dictionary.emplace(kStudentIdentifierKey, studentIdentifier_);
  return PFValue(std::move(dictionary));
}

std::string MXKStudentDevicePairIdentifier::stringValue() const {
  // Threads that ask at the same time wait for a single serialization and then read string_
  // without a lock. A failure returns normally and so counts as done: the string stays empty and
  // later calls do not try again.
  std::call_once(stringOnce_, [this] {
    PFErrorRef error;
    std::optional<std::string> text = PFJSON::serialize(dictionaryValue(), 0, &error);
    if (!text) {
      mxk_lessonaryGeneral().error("Failed to generate string value of %{public}@. Error: %{public}@", className(),
                                   PFVerboseDescription(error, "(null)"));
      return;
    }
    string_ = std::move(*text);
  });
  return string_;
}

std::string MXKStudentDevicePairIdentifier::base64StringForStudentPairIdentifiers(
    const std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>>& pairs) {
  std::string joined;
  bool first = true;
  for (const auto& pair : pairs) {
    if (!pair) continue;
    // The flag, not the position, decides on the comma, since null pairs are skipped: null, A, B
    // gives two pieces with one comma and none in front.
    if (!first) joined += ',';
    first = false;
    joined += PFBase64Encode(pair->stringValue());
  }
  return joined;
}

std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>>
MXKStudentDevicePairIdentifier::studentDevicePairIdentifiersFromBase64String(std::string_view text) {
  std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> pairs;
  std::size_t start = 0;
  // For "AAA=,BBB=" the comma is at 4, so the first piece is the 4 characters from 0 and start
  // becomes 5. No further comma is found, so the rest is the last piece and the loop ends.
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    // Spaces, line breaks and other foreign characters are dropped before decoding, so "QU JD" is
    // read as "QUJD".
    std::string alphabetOnly;
    alphabetOnly.reserve(piece.size());
    for (char c : piece)
      if (isBase64Character(c)) alphabetOnly += c;
    // A piece that is empty, does not decode or holds no valid pair is left out without failing
    // the rest, so the result can be shorter than the list.
    if (auto bytes = PFBase64Decode(alphabetOnly); bytes && !bytes->empty()) {
      if (auto pair = initWithString(PFStringFromData(*bytes))) pairs.push_back(std::move(pair));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pairs;
}

std::shared_ptr<MXKStudentDevicePairIdentifier> MXKStudentDevicePairIdentifier::copy() const {
  // Goes through the constructor, so the copy has its own once flag and builds its text anew when
  // first asked.
  return std::make_shared<MXKStudentDevicePairIdentifier>(studentIdentifier_, deviceIdentifier_);
}

bool MXKStudentDevicePairIdentifier::isEqualToStudentDevicePairIdentifier(
    const MXKStudentDevicePairIdentifier& other) const {
  return studentIdentifier_ == other.studentIdentifier_ && deviceIdentifier_ == other.deviceIdentifier_;
}

bool MXKStudentDevicePairIdentifier::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  const auto* pair = dynamic_cast<const MXKStudentDevicePairIdentifier*>(&other);
  return pair && isEqualToStudentDevicePairIdentifier(*pair);
}

std::size_t MXKStudentDevicePairIdentifier::hash() const {
  // Uses the same two fields as the equality test, so equal pairs hash alike. Without a device the
  // XOR with 0 leaves the student's hash; identical student and device texts cancel to 0, which is
  // a permitted collision.
  const std::size_t device = deviceIdentifier_ ? std::hash<std::string>()(*deviceIdentifier_) : 0;
  return std::hash<std::string>()(studentIdentifier_) ^ device;
}

std::string MXKStudentDevicePairIdentifier::description() const {
  return PFFormat("%@ (identifier: %@)", PFObject::description(), stringValue());
}

void MXKStudentDevicePairIdentifier::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(studentIdentifier_, kStudentIdentifierKey);
  // Written only when present, so that decoding finds no value and leaves the device absent.
  if (deviceIdentifier_) coder.encodeValue(*deviceIdentifier_, kDeviceIdentifierKey);
}
