/*
 * Pairs an agenda file's library identifier with a bookmark, made from a file URL or read back
 * from a coder.
 */
#include "MentorixKit/agenda_model/MXKShallowAgendaDescriptor.h"

#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKShallowAgendaDescriptor, PFObject);

namespace {
constexpr const char* kShallowDescriptorAgendaIdentifier = "agendaIdentifier";
constexpr const char* kShallowDescriptorBookmark = "bookmark";
}  // namespace

// Does not fail on missing data: a lost identifier becomes an empty string.
MXKShallowAgendaDescriptor::MXKShallowAgendaDescriptor(PFCoder& coder)
    : agendaIdentifier_(coder.decodeStringForKey(kShallowDescriptorAgendaIdentifier).value_or("")),
      bookmark_(coder.decodeObjectOfClass<MXKBookmarkURL>(kShallowDescriptorBookmark)) {}

// The identifier comes first, and if it cannot be made no bookmark is attempted. Both steps
// receive the same error pointer, so a caller learns of the step that failed.
std::shared_ptr<MXKShallowAgendaDescriptor> MXKShallowAgendaDescriptor::initWithURL(const PFURL& url,
                                                                                    PFErrorRef* error) {
  auto identifier = MXKAgendaDescriptor::makeIdentifierFromURL(url, error);
  if (!identifier) return nullptr;
  auto bookmark = MXKBookmarkURL::initWithURL(url, error);
  if (!bookmark) return nullptr;
  return std::make_shared<MXKShallowAgendaDescriptor>(std::move(*identifier), std::move(bookmark));
}

void MXKShallowAgendaDescriptor::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(agendaIdentifier_, kShallowDescriptorAgendaIdentifier);
  coder.encodeObject(bookmark_, kShallowDescriptorBookmark);
}
