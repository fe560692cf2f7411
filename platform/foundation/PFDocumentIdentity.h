#pragma once
// File flags and persistent document identifiers, kept in one extended
// attribute of the item ("user.com.vorel.lessonary.document-identity") that
// records the device and inode it was written for. A copy of the item (a new
// inode, whatever copied the attribute along) therefore has no flags and no
// identifier until it is marked itself; a rename keeps both.
//
// PFDocumentVersioningFlag (0x40) asks the file system to keep a document
// identifier for the item: setting it assigns a new random identifier,
// clearing it drops the identifier. An attribute that cannot be parsed, or
// one written for another inode, counts as no flags.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFError.h"

inline constexpr std::uint32_t PFDocumentVersioningFlag = 0x40;

// The attribute's value, "v1 <device> <inode> <flags> <identifier>" in
// decimal; identifier 0 means none.
struct PFDocumentIdentityRecord {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t flags = 0;
  std::int64_t identifier = 0;
  bool operator==(const PFDocumentIdentityRecord&) const = default;
};
// Nothing for anything but exactly that form (at most 127 bytes).
std::optional<PFDocumentIdentityRecord> PFParseDocumentIdentityRecord(const char* bytes, std::size_t length);
std::string PFFormatDocumentIdentityRecord(const PFDocumentIdentityRecord& record);

// The flags of the open item; a POSIX-domain error where the item cannot
// hold attributes (a pipe, a file system without user attributes).
[[nodiscard]] bool PFFetchDocumentFlags(int fileDescriptor, std::uint32_t* flags, PFErrorRef* error = nullptr);
[[nodiscard]] bool PFChangeDocumentFlags(int fileDescriptor, std::uint32_t flags, PFErrorRef* error = nullptr);
// The document identifier of the item at the path (links not followed), or
// nothing when it has none.
std::optional<std::int64_t> PFDocumentIdentifierAtPath(std::string_view path);
