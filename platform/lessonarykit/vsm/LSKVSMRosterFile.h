#pragma once
// The school's own copy of its directory: a JSON file that the school
// exports, "$LESSONARY_HOME/Library/SchoolDirectory/roster.json".
//
// Schema (version 1). Keys not listed are kept as they are on rewrite and
// otherwise ignored.
//   {
//     "version": 1,                                      required
//     "organization": {"name": "…", "uuid": "<UUID>"},   required
//     "user": "<user identifier>",                       the signed-in teacher; optional
//     "locations": [                                     optional
//       {"identifier": "…", "name": "…", "manage": true}  manage: the teacher may make and
//     ],                                                   change classes there (default false)
//     "users": [                                         optional
//       {"identifier": "…",                              required, unique
//        "givenName": "…", "familyName": "…",            default ""
//        "phoneticGivenName": "…", "phoneticFamilyName": "…", "vorelID": "…",   optional
//        "roles": ["student" | "teacher", …],             default none
//        "emails": ["…"], "locations": ["<location identifier>"],
//        "certificates": ["<base64 DER X.509>"]}         the person's device certificates
//     ],
//     "courses": [                                       optional
//       {"identifier": "…", "name": "…",                 required; identifiers unique
//        "color": 0, "mascot": 0,                        unsigned, default 0
//        "editable": true,                               default true
//        "location": "<location identifier>",            optional
//        "teachers": ["<user identifier>"], "students": ["<user identifier>"]}
//     ]
//   }
// Every reference (the signed-in user, a course's site, teachers and
// students, a person's sites) must name an entry of the file.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/vsm/LSKVSMRoster.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterLocation.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterUser.h"

// What one good roster file holds, read and checked.
struct LSKVSMRosterContents {
  PFValue document;  // the file's JSON, as edits rewrite it
  LSKVSMRosterRef roster;
  std::vector<std::shared_ptr<LSKVSMRosterLocation>> locations;  // file order
  std::vector<LSKVSMRosterUserRef> users;                        // file order
  std::map<std::string, LSKVSMRosterUserRef> usersByIdentifier;

  std::shared_ptr<LSKVSMRosterLocation> locationWithIdentifier(const std::string& identifier) const;
};

using LSKVSMRosterContentsRef = std::shared_ptr<const LSKVSMRosterContents>;

class LSKVSMRosterFile {
 public:
  static constexpr std::int64_t kVersion = 1;
  static constexpr std::size_t kMaximumFileSize = 16u << 20;

  static std::string defaultPath();

  // The file's contents; empty when there is no file. A file that cannot be
  // read, is no JSON or breaks the schema gives an error (code 2, naming the
  // field at fault under kLSKInvalidParameterErrorKey, the path under
  // PFFilePathErrorKey).
  static PFResult<LSKVSMRosterContentsRef> readAtPath(const std::string& path);
  // Checks a document against the schema and builds the roster from it.
  static PFResult<LSKVSMRosterContentsRef> contentsFromDocument(PFValue document);
  // Writes the document atomically (readers see the old file or the new one),
  // readable by the owner only, making the folder when it is missing.
  static PFStatus writeDocumentAtPath(const PFValue& document, const std::string& path);

  // Whether `data` is one DER-encoded X.509 certificate.
  static bool isCertificateData(const PFData& data);
};
