/*
 * One field list drives archiving, equality, hash and description of a context. copy() is written
 * out by hand instead, so a new field needs both an entry in that list and a line in copy().
 */
#include "platform/gradekit/GKTContext.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(GKTContext, PFObject);

PF_ROOT_FIELDS(GKTContext, PFOmitAbsent, PF_FIELD(objectID), PF_FIELD(parentObjectID), PF_FIELD(appIdentifier),
               PF_FIELD(storeIdentifier), PF_FIELD(identifier), PF_FIELD(title), PF_FIELD(type),
               PF_FIELD(displayOrder), PF_FIELD(universalLinkURL), PF_FIELD(identifierPath))

GKTContext::GKTContext(std::int64_t type, std::string identifier, std::string title)
    : identifier_(std::move(identifier)), title_(std::move(title)), type_(type) {}

// The fields are assigned one by one, so a setter called on the copy leaves a shared original as
// it was. Optional fields that are absent stay absent.
std::shared_ptr<GKTContext> GKTContext::copy() const {
  auto other = std::make_shared<GKTContext>();
  other->objectID_ = objectID_;
  other->parentObjectID_ = parentObjectID_;
  other->appIdentifier_ = appIdentifier_;
  other->storeIdentifier_ = storeIdentifier_;
  other->identifier_ = identifier_;
  other->title_ = title_;
  other->type_ = type_;
  other->displayOrder_ = displayOrder_;
  other->universalLinkURL_ = universalLinkURL_;
  other->identifierPath_ = identifierPath_;
  return other;
}

// An object of an unrelated class makes the cast null and so counts as unequal.
bool GKTContext::isEqual(const PFObject& other) const {
  auto* context = dynamic_cast<const GKTContext*>(&other);
  return context && PFFieldsEqual(*this, *context);
}

std::size_t GKTContext::hash() const { return PFFieldsHash(*this); }

std::string GKTContext::description() const { return PFFieldsDescription(*this); }
