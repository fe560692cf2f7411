/*
 * Reads, checks and writes the roster document. Reading goes from bytes to JSON to a schema
 * reader, which walks the document once and builds the sites, people, courses and roster from it.
 * The schema helpers throw at the first fault, and `contentsFromDocument` turns that into an error
 * naming the field, so one bad entry refuses the whole document. The checked document is kept
 * beside the objects built from it. Writing does no schema check, so an edited document has to go
 * through `contentsFromDocument` first.
 */
#include "platform/lessonarykit/vsm/LSKVSMRosterFile.h"

#include <openssl/x509.h>

#include <cerrno>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterOrganization.h"

namespace {

// Thrown only inside this file, by the schema reader, and caught at its one
// entry point: it names the field at fault.
struct SchemaError {
  // Path of the faulty value with zero-based indexes, such as `users[2].roles[0]`.
  std::string field;
  std::string reason;
};

// Being `[[noreturn]]`, it lets the helpers dereference a value straight after the check that
// calls it.
[[noreturn]] void fail(const std::string& field, const std::string& reason) { throw SchemaError{field, reason}; }

// `users[2]` and `roles` give `users[2].roles`; with an empty parent the key stands alone, without
// a leading dot.
std::string member(const std::string& parent, std::string_view key) {
  return parent.empty() ? std::string(key) : parent + "." + std::string(key);
}

std::string element(const std::string& parent, std::size_t index) { return PFFormat("%@[%lu]", parent, index); }

// The result refers into `value` and lives only as long as it does. Several callers ignore it and
// use the call purely as a type check before looking up keys.
const PFValue::Dictionary& requireDictionary(const PFValue& value, const std::string& field) {
  const auto* dictionary = value.dictionaryValue();
  if (!dictionary) fail(field, "is not an object");
  return *dictionary;
}

// Empty strings are refused unless the caller allows them, which keeps identifiers and references
// from ever being empty.
std::string requireString(const PFValue& value, const std::string& field, bool allowEmpty = false) {
  const auto* string = value.stringValue();
  if (!string) fail(field, "is not a string");
  if (!allowEmpty && string->empty()) fail(field, "is empty");
  return *string;
}

// Only null selects the fallback: an empty string is kept as it is, and a value of another type
// fails instead of being replaced.
std::string stringOr(const PFValue& value, const std::string& field, std::string fallback) {
  return value.isNull() ? fallback : requireString(value, field, /*allowEmpty=*/true);
}

// Keeps null apart from an empty string, so a phonetic name that is not given stays missing.
std::optional<std::string> optionalString(const PFValue& value, const std::string& field) {
  if (value.isNull()) return std::nullopt;
  return requireString(value, field, /*allowEmpty=*/true);
}

bool boolOr(const PFValue& value, const std::string& field, bool fallback) {
  if (value.isNull()) return fallback;
  auto flag = value.boolValue();
  if (!flag) fail(field, "is not a boolean");
  return *flag;
}

// Booleans are turned away before the integer is asked for, so `true` cannot pass as a number.
// Negatives are refused before the cast, which would turn -1 into the largest 64-bit value.
std::uint64_t unsignedOr(const PFValue& value, const std::string& field, std::uint64_t fallback) {
  if (value.isNull()) return fallback;
  auto number = value.isBool() ? std::nullopt : value.integerValue();
  if (!number || *number < 0) fail(field, "is not an unsigned integer");
  return static_cast<std::uint64_t>(*number);
}

// A text the file gives to be shown (a name, a school's, a site's or a
// class's): the school's directory is outside text like a device's, so it is
// cleaned and bounded as it is read, before the directory, its searches or
// any record made from it hold it. Identifiers stay as written: references
// and edits find entries by them.
std::string shown(std::string text) { return PFStringByCleaningOutsideText(text, PFMaximumOutsideNameCharacters); }
std::optional<std::string> shown(std::optional<std::string> text) {
  return text ? std::optional<std::string>(shown(std::move(*text))) : std::nullopt;
}

// A name that may not be empty: empty once cleaned is as good as empty.
std::string requireShownName(const PFValue& value, const std::string& field) {
  auto name = shown(requireString(value, field));
  if (name.empty()) fail(field, "is empty");
  return name;
}

// The empty array is static because a reference to it is returned and has to outlive the call.
const PFValue::Array& arrayOrEmpty(const PFValue& value, const std::string& field) {
  static const PFValue::Array empty;
  if (value.isNull()) return empty;
  const auto* array = value.arrayValue();
  if (!array) fail(field, "is not an array");
  return *array;
}

// A single element that is empty or not a string fails the whole list, reported at its own index.
std::vector<std::string> stringsOrEmpty(const PFValue& value, const std::string& field) {
  std::vector<std::string> strings;
  const auto& array = arrayOrEmpty(value, field);
  for (std::size_t i = 0; i < array.size(); ++i) strings.push_back(requireString(array[i], element(field, i)));
  return strings;
}

// Identifiers that must each name an entry, once.
std::vector<std::string> references(const PFValue& value, const std::string& field,
                                    const std::function<bool(const std::string&)>& exists) {
  // The order of the file is kept. With `a` and `b` known, the list `a, b, a` fails at index 2 as
  // listed twice, while an unknown `c` fails at its own index as naming no entry.
  auto identifiers = stringsOrEmpty(value, field);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    if (!exists(identifiers[i])) fail(element(field, i), "names no entry of the roster");
    if (!seen.insert(identifiers[i]).second) fail(element(field, i), "is listed twice");
  }
  return identifiers;
}

// The order of the sections matters: people refer to sites, and courses refer to both, so each
// section is read after those its references are checked against. Throws `SchemaError` at the
// first fault, and the partly filled contents are then discarded.
LSKVSMRosterContents readDocument(PFValue document) {
  LSKVSMRosterContents contents;
  // Read through a const view: the writable operator[] would add the keys it looks up.
  const PFValue& doc = document;
  requireDictionary(doc, "roster");

  auto version = doc["version"].isBool() ? std::nullopt : doc["version"].integerValue();
  if (!version) fail("version", "is missing or not an integer");
  // Checked ahead of everything else, so a document of another version is reported as such and not
  // as a fault in some later field.
  if (*version != LSKVSMRosterFile::kVersion) fail("version", "is not a version this system reads");

  const PFValue& organizationValue = doc["organization"];
  requireDictionary(organizationValue, "organization");
  auto organizationName = requireShownName(organizationValue["name"], "organization.name");
  auto uuid = PFUUID::fromString(requireString(organizationValue["uuid"], "organization.uuid"));
  if (!uuid) fail("organization.uuid", "is not a UUID");
  auto organization = std::make_shared<LSKVSMRosterOrganization>(organizationName, *uuid);

  const auto& locations = arrayOrEmpty(doc["locations"], "locations");
  for (std::size_t i = 0; i < locations.size(); ++i) {
    auto field = element("locations", i);
    requireDictionary(locations[i], field);
    auto identifier = requireString(locations[i]["identifier"], member(field, "identifier"));
    // Looked up before the new site is added, since otherwise it would find itself.
    if (contents.locationWithIdentifier(identifier)) fail(member(field, "identifier"), "is listed twice");
    contents.locations.push_back(std::make_shared<LSKVSMRosterLocation>(
        identifier, shown(requireString(locations[i]["name"], member(field, "name"), /*allowEmpty=*/true)),
        boolOr(locations[i]["manage"], member(field, "manage"), false)));
  }
  // Captures `contents` by reference. The sites are complete from here on, so the answer stays the
  // same for people and courses.
  auto locationExists = [&](const std::string& id) { return contents.locationWithIdentifier(id) != nullptr; };

  const auto& users = arrayOrEmpty(doc["users"], "users");
  for (std::size_t i = 0; i < users.size(); ++i) {
    auto field = element("users", i);
    const PFValue& user = users[i];
    requireDictionary(user, field);
    LSKVSMRosterUser::Fields fields;
    fields.identifier = requireString(user["identifier"], member(field, "identifier"));
    if (contents.usersByIdentifier.count(fields.identifier)) fail(member(field, "identifier"), "is listed twice");
    fields.nameComponents = std::make_shared<LSKVSMRosterNameComponents>(
        shown(stringOr(user["givenName"], member(field, "givenName"), "")),
        shown(stringOr(user["familyName"], member(field, "familyName"), "")),
        shown(optionalString(user["phoneticGivenName"], member(field, "phoneticGivenName"))),
        shown(optionalString(user["phoneticFamilyName"], member(field, "phoneticFamilyName"))));
    // The account name is shown in the picker and searched like the names.
    fields.vorelID = shown(optionalString(user["vorelID"], member(field, "vorelID")));
    // The list may be missing, and a role listed twice is not refused, unlike a repeated
    // reference.
    auto roles = stringsOrEmpty(user["roles"], member(field, "roles"));
    for (std::size_t r = 0; r < roles.size(); ++r) {
      if (roles[r] == "student") {
        fields.roles.insert(LSKVSMRosterUser::Role::Student);
      } else if (roles[r] == "teacher") {
        fields.roles.insert(LSKVSMRosterUser::Role::Teacher);
      } else {
        fail(element(member(field, "roles"), r), "is neither \"student\" nor \"teacher\"");
      }
    }
    fields.emailAddresses = stringsOrEmpty(user["emails"], member(field, "emails"));
    fields.locationIdentifiers = references(user["locations"], member(field, "locations"), locationExists);
    auto certificates = stringsOrEmpty(user["certificates"], member(field, "certificates"));
    for (std::size_t c = 0; c < certificates.size(); ++c) {
      // Both steps have to succeed: text that is valid base64 but does not decode to exactly one
      // certificate fails at its index too.
      auto der = PFBase64Decode(certificates[c]);
      if (!der || !LSKVSMRosterFile::isCertificateData(*der)) {
        fail(element(member(field, "certificates"), c), "is not a base64 DER certificate");
      }
      fields.certificates.push_back(std::move(*der));
    }
    // `fields` is moved from here, so the identifier is read back from the new object below. The
    // map and the list share that one object.
    auto rosterUser = std::make_shared<LSKVSMRosterUser>(std::move(fields));
    contents.usersByIdentifier[rosterUser->identifier()] = rosterUser;
    contents.users.push_back(std::move(rosterUser));
  }
  auto userExists = [&](const std::string& id) { return contents.usersByIdentifier.count(id) != 0; };

  LSKVSMUserRef signedInUser;
  // The signed-in user is optional, but once given it has to name a person read above.
  if (!doc["user"].isNull()) {
    auto identifier = requireString(doc["user"], "user");
    if (!userExists(identifier)) fail("user", "names no entry of the roster");
    signedInUser = contents.usersByIdentifier.at(identifier);
  }

  std::vector<LSKVSMCourseRef> courses;
  std::set<std::string> courseIdentifiers;
  const auto& courseValues = arrayOrEmpty(doc["courses"], "courses");
  for (std::size_t i = 0; i < courseValues.size(); ++i) {
    auto field = element("courses", i);
    const PFValue& course = courseValues[i];
    requireDictionary(course, field);
    LSKVSMCourse::Fields fields;
    fields.identifier = requireString(course["identifier"], member(field, "identifier"));
    // `insert` checks and records in one step; its `second` is false when an earlier course
    // already has the identifier.
    if (!courseIdentifiers.insert(fields.identifier).second) fail(member(field, "identifier"), "is listed twice");
    fields.name = requireShownName(course["name"], member(field, "name"));
    fields.color = unsignedOr(course["color"], member(field, "color"), 0);
    fields.mascot = unsignedOr(course["mascot"], member(field, "mascot"), 0);
    // A course is editable unless the file says otherwise, whereas a site counts as managed only
    // when the file says so.
    fields.editable = boolOr(course["editable"], member(field, "editable"), true);
    if (!course["location"].isNull()) {
      auto location = requireString(course["location"], member(field, "location"));
      if (!locationExists(location)) fail(member(field, "location"), "names no entry of the roster");
      fields.location = contents.locationWithIdentifier(location);
    }
    // Teachers become the course's `users` and students its `trustedUsers`. Each list is checked
    // for repeats on its own, so one person may appear in both. `at` cannot throw, because
    // `references` has already confirmed every identifier.
    for (const auto& id : references(course["teachers"], member(field, "teachers"), userExists)) {
      fields.users.push_back(contents.usersByIdentifier.at(id));
    }
    for (const auto& id : references(course["students"], member(field, "students"), userExists)) {
      fields.trustedUsers.push_back(contents.usersByIdentifier.at(id));
    }
    courses.push_back(std::make_shared<LSKVSMCourse>(std::move(fields)));
  }

  contents.roster = std::make_shared<LSKVSMRoster>(organization, signedInUser, std::move(courses));
  // Moved last: `doc` and the section references above all point into `document`, so an earlier
  // move would leave them reading a moved-from value.
  contents.document = std::move(document);
  return contents;
}

// Adds the message and the field to whatever the caller put into `userInfo`. Field
// `users[2].roles` with reason `is not an array` ends the message with `users[2].roles is not an
// array.`
PFErrorRef invalidRosterError(const std::string& field, const std::string& reason, PFValue::Dictionary userInfo = {}) {
  userInfo[PFLocalizedDescriptionKey] = PFFormat("The school directory's roster is not valid: %@ %@.", field, reason);
  userInfo[kLSKInvalidParameterErrorKey] = field;
  return LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter, std::move(userInfo));
}

}  // namespace

// A linear scan that returns null when no site matches; the schema reader relies on that null to
// spot both repeated sites and unknown references.
std::shared_ptr<LSKVSMRosterLocation> LSKVSMRosterContents::locationWithIdentifier(
    const std::string& identifier) const {
  for (const auto& location : locations) {
    if (location->identifier() == identifier) return location;
  }
  return nullptr;
}

std::string LSKVSMRosterFile::defaultPath() {
  return PFFileManager::defaultManager().libraryDirectory() + "/SchoolDirectory/roster.json";
}

// Only `SchemaError` is caught, so any other exception passes through. The document is taken by
// value and ends up inside the contents, which are const from then on.
PFResult<LSKVSMRosterContentsRef> LSKVSMRosterFile::contentsFromDocument(PFValue document) {
  try {
    return LSKVSMRosterContentsRef(std::make_shared<const LSKVSMRosterContents>(readDocument(std::move(document))));
  } catch (const SchemaError& e) {
    return invalidRosterError(e.field, e.reason);
  }
}

// Has three outcomes: contents, an error, or success with a null reference when there is no file.
// Callers have to check for null even after a good result.
PFResult<LSKVSMRosterContentsRef> LSKVSMRosterFile::readAtPath(const std::string& path) {
  PFErrorRef error;
  auto data = PFFileManager::defaultManager().contentsAtPath(path, kMaximumFileSize, &error);
  if (!data) {
    // Only a missing file counts as having no roster; other failures, such as a denied read, are
    // returned as errors.
    if (error && error->isErrorWithDomainCode(PFPOSIXErrorDomain, ENOENT)) return LSKVSMRosterContentsRef();
    return error;
  }
  auto document = PFJSON::parse(*data, 0, &error);
  if (!document) {
    return invalidRosterError("roster", "is not JSON",
                              {{PFFilePathErrorKey, path}, {PFUnderlyingErrorKey, PFErrorValue(error)}});
  }
  auto contents = contentsFromDocument(std::move(*document));
  if (!contents.ok()) {
    // The schema reader does not know where the document came from, so the error is rebuilt with
    // the path added and its domain, code and other details kept.
    auto userInfo = contents.error()->userInfo();
    userInfo[PFFilePathErrorKey] = path;
    return PFError::errorWithDomain(contents.error()->domain(), contents.error()->code(), std::move(userInfo));
  }
  return contents;
}

PFStatus LSKVSMRosterFile::writeDocumentAtPath(const PFValue& document, const std::string& path) {
  PFErrorRef error;
  // Serialized before the disk is touched, so a document that cannot be written as JSON leaves the
  // folder and the old file alone.
  auto data = PFJSON::serializeData(document, PFJSONWritingPrettyPrinted | PFJSONWritingWithoutEscapingSlashes, &error);
  if (!data) return error;
  auto& files = PFFileManager::defaultManager();
  auto folder = path.substr(0, path.find_last_of('/'));
  if (!folder.empty() && !files.createDirectoryAtPath(folder, /*withIntermediateDirectories=*/true, 0700, &error)) {
    return error;
  }
  // Names, addresses and device certificates of pupils: the owner's only.
  if (!files.writeDataAtomically(*data, path, 0600, &error)) return error;
  return PFSuccess();
}

// Tells whether the bytes are exactly one DER certificate. This is a check of form only: dates,
// issuer and signature are not looked at.
bool LSKVSMRosterFile::isCertificateData(const PFData& data) {
  // `d2i_X509` takes its length as a `long`, which is narrower than `size_t` on some platforms, so
  // a size that would not survive the cast is refused first.
  if (data.empty() || data.size() > static_cast<std::size_t>(std::numeric_limits<long>::max())) return false;
  const unsigned char* cursor = data.data();
  // On success the parser moves `cursor` past the bytes it used, so it is given a copy of the
  // start pointer. For a 900-byte certificate followed by one stray byte, the cursor stops at 900
  // of 901 and the data is refused.
  X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(data.size()));
  if (!certificate) return false;
  bool whole = cursor == data.data() + data.size();  // nothing trailing after the certificate
  // The parsed object belongs to this function and was needed only for the check.
  X509_free(certificate);
  return whole;
}
