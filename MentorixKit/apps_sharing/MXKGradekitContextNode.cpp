/*
 * Sets up coding for a context node, whose context and child nodes are its two coded fields, and
 * builds its text forms.
 */
#include "MentorixKit/apps_sharing/MXKGradekitContextNode.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKGradekitContextNode, PFObject);

PF_ROOT_FIELDS(MXKGradekitContextNode, PFOmitAbsent, PF_FIELD(context), PF_FIELD(childNodes))

std::shared_ptr<MXKGradekitContextNode> MXKGradekitContextNode::initWithTitleChildren(const std::string& title,
                                                                                      NodeList children) {
  return std::make_shared<MXKGradekitContextNode>(std::make_shared<GKTContext>(0, "id_testing", title),
                                                  std::move(children));
}

std::string MXKGradekitContextNode::stringValue() const {
  // A node without a context, such as the invisible root, prints this for both identifiers.
  const auto absent = std::string("(null)");
  return PFFormat("{ bundleIdentifier = %@, storeIdentifier = %@ }", context_ ? context_->appIdentifier() : absent,
                  context_ ? context_->storeIdentifier() : absent);
}

std::string MXKGradekitContextNode::description() const {
  // Wraps the string value with the class name and the object's address, so equal nodes print
  // differently. The children are not printed.
  return PFFormat("<%@: %p %@>", className(), static_cast<const void*>(this), stringValue());
}
