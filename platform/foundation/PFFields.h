#pragma once
// Field lists: a coded class names each field once (key and member), and
// that one list drives encoding, decoding, equality, hash and description.
//
// Usage. In the class body (this header is light):
//
//   #include "platform/foundation/PFFields.h"
//   class LSKSetThingRequest : public KXTTaskRequest {
//    public:
//     LSKSetThingRequest() = default;
//     PF_CODED_FIELDS(LSKSetThingRequest)   // decoding constructor, encodeWithCoder
//    private:
//     std::optional<std::string> name_;
//     std::int32_t level_ = 0;
//     FWFControlGroupIdentifierRef courseIdentifier_;
//   };
//
// In the class's .cpp (the templates live in PFFieldCoding.h):
//
//   #include "platform/foundation/PFFieldCoding.h"
//   PF_REGISTER_CLASS(LSKSetThingRequest, KXTTaskRequest);
//   PF_FIELDS(LSKSetThingRequest, KXTTaskRequest,
//             PF_FIELD(name),                        // key "name", member name_
//             PF_FIELD_KEY("level", level_),         // key differs from the member
//             PF_FIELD(courseIdentifier).secret())   // "<private>" in descriptions
//
// PF_FIELDS defines the decoding constructor (base first, then each field)
// and encodeWithCoder (base first, then the fields in list order: the order
// is the wire order). A class with extra work in either direction declares
// PF_FIELD_LIST() instead, defines the list with PF_FIELD_LIST_DEFINE and
// calls PFDecodeFields / PFEncodeFields itself. PFFieldsEqual, PFFieldsHash
// and PFFieldsDescription serve isEqual, hash and description overrides.
//
// What a field's C++ type means on the wire (see PFFieldCoding.h):
//   bool, integers, double      number objects; absent reads NO / 0; a real
//                               that is not a whole number, or a number out
//                               of the field's range, fails the decode
//   std::optional<scalar>       the same, absent stays absent
//   std::optional<std::string>, PFData, PFDate, PFUUID, PFURL
//   std::optional<std::vector<E>> / std::optional<std::set<E>> of those: an
//                               array / set whose members must be E
//   std::shared_ptr<T>          a codable object of T or a subclass
//   std::optional<std::vector<std::shared_ptr<T>>>   an array of T; with
//                               .asSet() the archive's set
//   std::optional<std::map<std::string, std::shared_ptr<T>>>  a dictionary
//   PFValue, std::optional<PFValue::Array/Dictionary>  any value whose
//                               classes pass .allowing(fn) (default: plain values)
// Field modifiers: .asSet(), .native() (native entry, for bool/integers/
// double), .omitWhenAbsent() / .nullWhenAbsent() (whether a null field is
// written as an explicit null, the default, or left out),
// .allowing(fn), .secret(), .codedAs<Coding>() (a coding of one's own).
// PF_FIELDS(Class, Base, PFOmitAbsent, fields...) makes omission the default
// for the whole list. A class derived directly from PFObject uses
// PF_ROOT_FIELDS(Class, fields...).

class PFCoder;

// In the class body: declares the decoding constructor, encodeWithCoder and
// the field list (defined by PF_FIELDS in the .cpp).
#define PF_CODED_FIELDS(Class)                         \
 public:                                               \
  explicit Class(PFCoder& coder);                      \
  void encodeWithCoder(PFCoder& coder) const override; \
  PF_FIELD_LIST()

// Only the field list, for a class that writes its coder functions itself.
#define PF_FIELD_LIST() \
 public:                \
  static auto pf_fields();
