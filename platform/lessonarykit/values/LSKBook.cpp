/*
 * Registers the book and chapter classes and gives each a field list for the shared field helpers;
 * a new member has to join its list too.
 */
#include "platform/lessonarykit/values/LSKBook.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKBook, PFObject);
PF_REGISTER_CLASS(LSKChapter, PFObject);

PF_ROOT_FIELDS(LSKBook, PFOmitAbsent, PF_FIELD(title), PF_FIELD(author), PF_FIELD(webURL), PF_FIELD(path),
               PF_FIELD(image), PF_FIELD(hasChapters))
PF_ROOT_FIELDS(LSKChapter, PFOmitAbsent, PF_FIELD(title), PF_FIELD(webURL), PF_FIELD(subchapters))

std::string LSKBook::description() const { return PFFieldsDescription(*this); }
std::string LSKChapter::description() const { return PFFieldsDescription(*this); }
