#pragma once
// The fields of a course catalog, listed once: the list drives the
// catalog's archive (both directions, in list order) and its journal
// (MXKCourseCatalogJournalRecord): a whole field travels whole in every
// record, an entry-keyed field only with the entries that changed and the
// keys of those that went. Include it in the catalog's .cpp files only.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "MentorixKit/catalog/MXKCatalogCoding.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogJournalRecord.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "platform/foundation/PFFieldCoding.h"

namespace mxk_catalog_fields {

inline void failCorrupt(PFCoder& coder) {
  coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError));
}

// --- Whole fields ----------------------------------------------------------
// Each is copied whole into every journal record. `value` serves the
// field machinery's descriptions and comparisons.

struct UUIDCoding {
  static constexpr bool isEntryKeyed = false;
  static PFValue value(const std::optional<PFUUID>& v) { return v ? PFValue(*v) : PFValue(); }
  static void encode(PFCoder& coder, const std::optional<PFUUID>& v, std::string_view key) {
    if (v) coder.encodeValue(PFValue(*v), key);
  }
  static std::optional<PFUUID> read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return coder.decodeUUIDForKey(key);
  }
};

// A flag as a number object; absent reads NO.
struct FlagCoding {
  static constexpr bool isEntryKeyed = false;
  static PFValue value(bool v) { return PFValue(v); }
  static void encode(PFCoder& coder, bool v, std::string_view key) {
    mxk_catalog_coding::encodeNumber(coder, PFValue(v), key);
  }
  static bool read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return mxk_catalog_coding::decodeFlag(coder, key).value_or(false);
  }
};

// Always written; absent reads empty (the decoder then chooses the prefix).
struct StringCoding {
  static constexpr bool isEntryKeyed = false;
  static PFValue value(const std::string& v) { return PFValue(v); }
  static void encode(PFCoder& coder, const std::string& v, std::string_view key) { coder.encodeValue(PFValue(v), key); }
  static std::string read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return coder.decodeStringForKey(key).value_or(std::string());
  }
};

struct OptionalStringCoding {
  static constexpr bool isEntryKeyed = false;
  static PFValue value(const std::optional<std::string>& v) { return v ? PFValue(*v) : PFValue(); }
  static void encode(PFCoder& coder, const std::optional<std::string>& v, std::string_view key) {
    mxk_catalog_coding::encodeOptionalString(coder, v, key);
  }
  static std::optional<std::string> read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return coder.decodeStringForKey(key);
  }
};

struct OptionalDataCoding {
  static constexpr bool isEntryKeyed = false;
  static PFValue value(const std::optional<PFData>& v) { return v ? PFValue(*v) : PFValue(); }
  static void encode(PFCoder& coder, const std::optional<PFData>& v, std::string_view key) {
    mxk_catalog_coding::encodeOptionalData(coder, v, key);
  }
  static std::optional<PFData> read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return coder.decodeDataForKey(key);
  }
};

// An array of data items; members of another class are skipped.
struct DataListCoding {
  static constexpr bool isEntryKeyed = false;
  using Type = std::optional<std::vector<PFData>>;
  static PFValue value(const Type& v) { return v ? PFValue(PFValue::Array(v->begin(), v->end())) : PFValue(); }
  static void encode(PFCoder& coder, const Type& v, std::string_view key) {
    if (v) coder.encodeValue(value(v), key);
  }
  static Type read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    auto ids = coder.decodeArrayOfClasses({PFDataClassName}, key);
    if (!ids) return std::nullopt;
    std::vector<PFData> data;
    for (const PFValue& id : *ids)
      if (const PFData* d = id.dataValue()) data.push_back(*d);
    return data;
  }
};

// A 16-bit counter as a number object; absent reads 0, a wider number keeps
// its low 16 bits (as archives have always been read).
struct Counter16Coding {
  static constexpr bool isEntryKeyed = false;
  static PFValue value(std::uint16_t v) { return PFValue(static_cast<std::int64_t>(v)); }
  static void encode(PFCoder& coder, std::uint16_t v, std::string_view key) {
    mxk_catalog_coding::encodeNumber(coder, value(v), key);
  }
  static std::uint16_t read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return static_cast<std::uint16_t>(
        static_cast<std::uint64_t>(mxk_catalog_coding::decodeInteger(coder, key).value_or(0)));
  }
};

// --- Entry-keyed fields ----------------------------------------------------
// `Recorded` names the catalog's set of changed keys of the field and
// `Removed` the journal record's list of the keys that went.

// A map keyed by course identifier, archived as the alternating array.
// `Traits` names the value of an entry: `payload(entry)` to archive it,
// `classes` allowed in the archive, `entryFrom(identifier, value, coder)`.
template <class Map, class Traits, auto Recorded, auto Removed>
struct CourseKeyedCoding {
  static constexpr bool isEntryKeyed = true;
  static constexpr auto recorded = Recorded;
  static constexpr auto removed = Removed;
  using Key = typename Map::key_type;
  static Key keyOf(const FWFControlGroupIdentifier& identifier) {
    return {identifier.organizationUUID(), identifier.groupID()};
  }
  static FWFControlGroupIdentifierRef removedKey(const Key& key) {
    return std::make_shared<FWFControlGroupIdentifier>(key.first, key.second);
  }
  static PFValue value(const Map& map) {
    std::vector<std::pair<FWFControlGroupIdentifierRef, PFValue>> entries;
    entries.reserve(map.size());
    for (const auto& [key, entry] : map) entries.emplace_back(entry.identifier, Traits::payload(entry));
    return mxk_catalog_coding::identifierKeyedArray(entries);
  }
  static void encode(PFCoder& coder, const Map& map, std::string_view key) { coder.encodeValue(value(map), key); }
  static Map read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    Map map;
    PFValue array = coder.decodeValueOfClasses(Traits::classes(), key);
    mxk_catalog_coding::forEachIdentifierKeyedEntry(
        coder, array, key, [&](const FWFControlGroupIdentifierRef& identifier, const PFValue& v) {
          if (auto entry = Traits::entryFrom(identifier, v, coder)) map[keyOf(*identifier)] = std::move(*entry);
        });
    return map;
  }
};

// The values of the course-keyed maps.
template <class Entry>
struct CourseTraits {
  static PFValue payload(const Entry& entry) { return PFValue(entry.course); }
  static PFAllowedClasses classes() { return {PFArrayClassName, "FWFControlGroupIdentifier", "MXKCourse"}; }
  static std::optional<Entry> entryFrom(const FWFControlGroupIdentifierRef& identifier, const PFValue& v, PFCoder& coder) {
    auto course = v.objectAs<MXKCourse>();
    if (!course) failCorrupt(coder);
    return course ? std::optional<Entry>(Entry{identifier, course}) : std::nullopt;
  }
};

template <class Entry>
struct AuxiliaryInfoTraits {
  static PFValue payload(const Entry& entry) { return PFValue(entry.info); }
  static PFAllowedClasses classes() {
    return {PFArrayClassName, "FWFControlGroupIdentifier", "MXKCourseAuxiliaryInfo"};
  }
  static std::optional<Entry> entryFrom(const FWFControlGroupIdentifierRef& identifier, const PFValue& v, PFCoder& coder) {
    auto info = v.objectAs<MXKCourseAuxiliaryInfo>();
    if (!info) failCorrupt(coder);
    return info ? std::optional<Entry>(Entry{identifier, info}) : std::nullopt;
  }
};

// A student's anchors in any of the forms archives have held: one data
// item, an array of them, or a set.
inline MXKPersistentIDSet anchorsFromValue(const PFValue& value) {
  MXKPersistentIDSet ids;
  auto add = [&](const PFValue& member) {
    if (const PFData* d = member.dataValue()) ids.insert(*d);
  };
  if (value.isData()) add(value);
  if (const auto* array = value.arrayValue()) std::for_each(array->begin(), array->end(), add);
  if (const auto* set = value.setValue()) std::for_each(set->members.begin(), set->members.end(), add);
  return ids;
}

// The anchors by student of each course; written as sets of data.
template <class Entry>
struct AnchorTraits {
  static PFValue payload(const Entry& entry) {
    PFValue::Dictionary byStudent;
    for (const auto& [student, ids] : entry.byStudent)
      byStudent.emplace(student, PFValue::makeSet(std::vector<PFValue>(ids.begin(), ids.end())));
    return PFValue(std::move(byStudent));
  }
  static PFAllowedClasses classes() {
    return {PFArrayClassName, "FWFControlGroupIdentifier", PFDictionaryClassName, PFStringClassName, PFSetClassName,
            PFDataClassName};
  }
  static std::optional<Entry> entryFrom(const FWFControlGroupIdentifierRef& identifier, const PFValue& v, PFCoder& coder) {
    const auto* byStudent = v.dictionaryValue();
    if (!byStudent) {
      failCorrupt(coder);
      return std::nullopt;
    }
    Entry entry{identifier, {}};
    for (const auto& [student, ids] : *byStudent) entry.byStudent[student] = anchorsFromValue(ids);
    return entry;
  }
};

// A map keyed by a string, archived as a dictionary whose values must be
// `Value`; each value is filed under its own identifier, so a key that
// disagrees with it never makes look-ups miss.
template <class Value, std::string (*IdentifierOf)(const Value&), auto Recorded, auto Removed>
struct StringKeyedCoding {
  static constexpr bool isEntryKeyed = true;
  static constexpr auto recorded = Recorded;
  static constexpr auto removed = Removed;
  using Map = std::map<std::string, std::shared_ptr<Value>>;
  static const std::string& removedKey(const std::string& key) { return key; }
  static PFValue value(const Map& map) {
    PFValue::Dictionary dictionary;
    for (const auto& [name, object] : map) dictionary.emplace(name, PFValue(object));
    return PFValue(std::move(dictionary));
  }
  static void encode(PFCoder& coder, const Map& map, std::string_view key) { coder.encodeValue(value(map), key); }
  static Map read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    Map map;
    auto dictionary = coder.decodeDictionaryOfClasses({pf_fields::classNameOf<Value>()}, key);
    if (!dictionary) return map;
    for (const auto& [name, value] : *dictionary) {
      auto object = value.template objectAs<Value>();
      if (!object) {
        failCorrupt(coder);
        return map;
      }
      map[IdentifierOf(*object)] = object;
    }
    return map;
  }
};

inline std::string groupIdentifierOf(const MXKStudentGroup& group) { return group.groupIdentifier(); }
inline std::string studentIdentifierOf(const MXKStudent& student) { return student.studentIdentifier(); }
inline std::string deviceGroupIdentifierOf(const MXKDeviceGroup& group) { return group.identifier(); }


}  // namespace mxk_catalog_fields

// The list, in archive order.
inline PF_FIELD_LIST_DEFINE(
    MXKCourseCatalog, PF_FIELD(organizationUUID).codedAs<mxk_catalog_fields::UUIDCoding>(),
    PF_FIELD(modifiable).codedAs<mxk_catalog_fields::FlagCoding>(),
    PF_FIELD(loggingPrefix).codedAs<mxk_catalog_fields::StringCoding>(),
    PF_FIELD(mentorixIdentifier).codedAs<mxk_catalog_fields::OptionalStringCoding>(),
    PF_FIELD(mentorixIdentityPersistentID).codedAs<mxk_catalog_fields::OptionalDataCoding>(),
    PF_FIELD(stagedMentorixIdentityPersistentID).codedAs<mxk_catalog_fields::OptionalDataCoding>(),
    PF_FIELD(studentCertificatePersistentIDs).codedAs<mxk_catalog_fields::DataListCoding>(),
    PF_FIELD(coursesByIdentifier)
        .codedAs<mxk_catalog_fields::CourseKeyedCoding<
            decltype(Self::coursesByIdentifier_), mxk_catalog_fields::CourseTraits<Self::CourseEntry>,
            &Self::RecordedChanges::courses, &MXKCourseCatalogJournalRecord::removedCourses_>>(),
    PF_FIELD(auxiliaryInfoByCourseIdentifier)
        .codedAs<mxk_catalog_fields::CourseKeyedCoding<
            decltype(Self::auxiliaryInfoByCourseIdentifier_), mxk_catalog_fields::AuxiliaryInfoTraits<Self::AuxiliaryEntry>,
            &Self::RecordedChanges::auxiliaryInfos, &MXKCourseCatalogJournalRecord::removedAuxiliaryInfos_>>(),
    PF_FIELD(groupsByIdentifier)
        .codedAs<mxk_catalog_fields::StringKeyedCoding<MXKStudentGroup, &mxk_catalog_fields::groupIdentifierOf,
                                                       &Self::RecordedChanges::groups,
                                                       &MXKCourseCatalogJournalRecord::removedGroups_>>(),
    PF_FIELD(studentsByIdentifier)
        .codedAs<mxk_catalog_fields::StringKeyedCoding<MXKStudent, &mxk_catalog_fields::studentIdentifierOf,
                                                       &Self::RecordedChanges::students,
                                                       &MXKCourseCatalogJournalRecord::removedStudents_>>(),
    PF_FIELD(deviceGroupsByIdentifier)
        .codedAs<mxk_catalog_fields::StringKeyedCoding<MXKDeviceGroup, &mxk_catalog_fields::deviceGroupIdentifierOf,
                                                       &Self::RecordedChanges::deviceGroups,
                                                       &MXKCourseCatalogJournalRecord::removedDeviceGroups_>>(),
    PF_FIELD(studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier)
        .codedAs<mxk_catalog_fields::CourseKeyedCoding<
            decltype(Self::studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_),
            mxk_catalog_fields::AnchorTraits<Self::AnchorEntry>, &Self::RecordedChanges::anchors,
            &MXKCourseCatalogJournalRecord::removedAnchors_>>(),
    PF_FIELD(nextAvailableCourseBeaconID).codedAs<mxk_catalog_fields::Counter16Coding>())

namespace mxk_catalog_fields {

// --- The journal's walk ------------------------------------------------------

// Copies into `changes` what a journal record of `catalog` carries: every
// whole field, and of each entry-keyed field the changed entries (those
// gone are listed in `record`).
template <class Catalog, class Record, class Recorded>
void copyChanges(const Catalog& catalog, const Recorded& recorded, Catalog& changes, Record& record) {
  std::apply(
      [&](const auto&... field) {
        auto copy = [&](const auto& f) {
          using Coding = typename std::decay_t<decltype(f)>::CodingType;
          if constexpr (!Coding::isEntryKeyed) {
            changes.*f.member = catalog.*f.member;
          } else {
            const auto& from = catalog.*f.member;
            auto& to = changes.*f.member;
            for (const auto& key : recorded.*Coding::recorded) {
              auto it = from.find(key);
              if (it == from.end()) (record.*Coding::removed).push_back(Coding::removedKey(key));
              else to.insert_or_assign(key, it->second);
            }
          }
        };
        (copy(field), ...);
      },
      Catalog::pf_fields().fields);
}

// Applies a record's `changes` and removals to `catalog`.
template <class Catalog, class Record>
void applyChanges(const Catalog& changes, const Record& record, Catalog& catalog) {
  std::apply(
      [&](const auto&... field) {
        auto apply = [&](const auto& f) {
          using Coding = typename std::decay_t<decltype(f)>::CodingType;
          if constexpr (!Coding::isEntryKeyed) {
            catalog.*f.member = changes.*f.member;
          } else {
            auto& to = catalog.*f.member;
            for (const auto& [key, value] : changes.*f.member) to.insert_or_assign(key, value);
            for (const auto& gone : record.*Coding::removed) {
              if constexpr (requires { Coding::keyOf(*gone); }) to.erase(Coding::keyOf(*gone));
              else to.erase(gone);
            }
          }
        };
        (apply(field), ...);
      },
      Catalog::pf_fields().fields);
}

}  // namespace mxk_catalog_fields
