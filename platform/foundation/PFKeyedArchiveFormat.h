#pragma once
// The names inside a keyed archive, shared by its writer and its reader.
//
// The archive is a dictionary: "$archiver" (the writer's name), "$version",
// "$top" (a dictionary whose "root" entry refers to the root) and "$objects",
// the object table, whose entry 0 is "$null" (reference 0 is null). An entry
// refers to another by a UID holding its index. Numbers, data and strings
// are stored as themselves; every other value is a dictionary whose "$class"
// refers to a class entry {"$classname": name, "$classes": [name, superclass,
// ...]}. A coded object's dictionary holds its keys; a key beginning with "$"
// is stored with one more "$" in front.

namespace pf_archive {
inline constexpr const char* kArchiverKey = "$archiver";
inline constexpr const char* kArchiverName = "PFKeyedArchiver";
inline constexpr const char* kVersionKey = "$version";
inline constexpr unsigned kVersion = 100000;
inline constexpr const char* kTopKey = "$top";
inline constexpr const char* kRootKey = "root";
inline constexpr const char* kObjectsKey = "$objects";
inline constexpr const char* kNull = "$null";
inline constexpr const char* kClassKey = "$class";
inline constexpr const char* kClassNameKey = "$classname";
inline constexpr const char* kClassesKey = "$classes";

// Members of the plain values that are stored as dictionaries.
inline constexpr const char* kMembersKey = "PF.objects";  // array, set and dictionary values
inline constexpr const char* kKeysKey = "PF.keys";        // dictionary keys (strings)
inline constexpr const char* kTimeKey = "PF.time";        // date: seconds since the reference date
inline constexpr const char* kUUIDBytesKey = "PF.uuidbytes";
inline constexpr const char* kURLStringKey = "PF.string";  // refers to the URL's absolute string
inline constexpr const char* kStringBytesKey = "PF.bytes";  // a string that isn't plain UTF-8 text
}  // namespace pf_archive
