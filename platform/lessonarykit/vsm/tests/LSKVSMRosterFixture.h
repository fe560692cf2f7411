/*
 * Holds the school document, two certificates and the helpers that move text to and from disk.
 * Tests either write the document to the roster path or parse it and edit the result in memory.
 * They rely on its identifiers and on its positions, for example users[2] being "s-1" and
 * courses[0] being Algebra, so adding or reordering entries can break expectations in the tests
 * that index into it.
 */
#pragma once
// A small school for the roster tests: a roster document they can change
// before writing it where the provider reads it.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterFile.h"

namespace lsk_vsm_test {

// Self-signed device certificates (DER, base64), made for these tests.
inline const char* kCertificateA =
    "MIIBhzCCAS2gAwIBAgIUTrH+M+58E3//CSSBD+fv83bYhPgwCgYIKoZIzj0EAwIwGTEXMBUGA1UEAwwOc3R1ZGVudCBkZXZpY2UwHhcNMjYxMjE1"
    "MTkwNjA0WhcNMzYxMjEyMTkwNjA0WjAZMRcwFQYDVQQDDA5zdHVkZW50IGRldmljZTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABKMyi0BHvgq7"
    "QwE4o+Fpkx+hnLoNzPFOfEpdvIQN0BCS2vhdGwNLUhBrttUHBYdlWdv9zAbqJS99aFUR1yCqIGGjUzBRMB0GA1UdDgQWBBQskq7lhnzu4vaobuY4"
    "Byle9byeBDAfBgNVHSMEGDAWgBQskq7lhnzu4vaobuY4Byle9byeBDAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0gAMEUCIQCxgq3FWRvX"
    "XvGRkKOAYhnoizsrutL250dmX4WXJwZQcAIgDexupAfv5lNW+melyY1bHYYtLAxWaq0XkdsAVkKagJA=";
// A second, different certificate, so a test can give one person a list of two.
inline const char* kCertificateB =
    "MIIBhTCCASugAwIBAgIUJL8YweyZwZ7yY9/W0rPACZ40etowCgYIKoZIzj0EAwIwGDEWMBQGA1UEAwwNc2Vjb25kIGRldmljZTAeFw0yNjEyMTUx"
    "OTA2MDRaFw0zNjEyMTIxOTA2MDRaMBgxFjAUBgNVBAMMDXNlY29uZCBkZXZpY2UwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAQvj1cs7BmUf/Bc"
    "AwvTD6Kp6j5hbxW2lbKcX7feYM5rjYqrDXQjjvz9+JcinvCa5Z4xvv+XJipxPfbDW0unsmlYo1MwUTAdBgNVHQ4EFgQUIvLAmqczkefeHGPi8DNDGNNG"
    "G0wwHwYDVR0jBBgwFoAUIvLAmqczkefeHGPi8DNDGNNGG0wwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiEA3dhlDLhGGG2vFBjbFj0d"
    "16zSE8qYPRAnKWICciqTmisCIHF6PT/BR6WnuwnwNACtGeg0ZQyeIgfwLDOdi9oubwGa";

// Two sites (north may be managed), a teacher who is signed in, a second
// teacher, five students, and one class at north.
inline const char* kSchoolJSON = R"json({
  "version": 1,
  "organization": {"name": "Hillside School", "uuid": "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8"},
  "user": "t-1",
  "exportedBy": "school office",
  "locations": [
    {"identifier": "north", "name": "North Campus", "manage": true},
    {"identifier": "south", "name": "South Campus"}
  ],
  "users": [
    {"identifier": "t-1", "givenName": "Grace", "familyName": "Hopper", "vorelID": "ghopper@hillside.example",
     "roles": ["teacher"], "emails": ["ghopper@hillside.example"], "locations": ["north"]},
    {"identifier": "t-2", "givenName": "Alan", "familyName": "Turing", "roles": ["teacher"], "locations": ["south"]},
    {"identifier": "s-1", "givenName": "Ada", "familyName": "Lovelace", "vorelID": "ada.l@hillside.example",
     "roles": ["student"], "locations": ["north"]},
    {"identifier": "s-2", "givenName": "Zoë", "familyName": "Ångström", "roles": ["student"], "locations": ["south"]},
    {"identifier": "s-3", "givenName": "Emmy", "familyName": "Noether", "roles": ["student"], "locations": ["north"]},
    {"identifier": "s-4", "givenName": "Carl", "familyName": "Gauss", "roles": ["student"], "locations": ["north"]},
    {"identifier": "s-5", "givenName": "Ada", "familyName": "Byron", "roles": ["student"], "locations": ["south"]}
  ],
  "courses": [
    {"identifier": "c-1", "name": "Algebra", "color": 3, "mascot": 7, "location": "north",
     "teachers": ["t-1"], "students": ["s-1", "s-3"]},
    {"identifier": "c-locked", "name": "Exam Hall", "editable": false, "location": "north",
     "teachers": ["t-1"], "students": []}
  ]
})json";

// Creates the folders on the way and replaces any earlier content of the file.
inline void writeText(const std::string& path, const std::string& text) {
  // Everything before the last slash: ".../SchoolDirectory/roster.json" gives
  // ".../SchoolDirectory". The path must contain a slash, or the whole of it would be taken as the
  // folder.
  auto folder = path.substr(0, path.find_last_of('/'));
  // Does nothing for folders that already exist, so a test can write the same path repeatedly.
  std::filesystem::create_directories(folder);
  // Binary mode keeps the bytes as given, including ones that are not valid text. The stream is a
  // temporary, so it is flushed and closed when this statement ends and a read right after it sees
  // the full content.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Answers an empty string both for an empty file and for one that cannot be opened.
inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Copies raw characters up to the end of the file, white space included; the default-made
  // iterator marks that end.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lsk_vsm_test
