/*
 * Builds the two kinds of child description and gives them value semantics, so two descriptors
 * with the same type, name and contents are interchangeable. The factories keep type and contents
 * in step: a folder gets no contents, a regular file has some, even if they are empty.
 */
#include "MentorixKit/core/files/MXKFileSystemNodeDescriptor.h"

#include <typeinfo>

#include "MentorixKit/core/files/MXKFileSystemNode.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFValue.h"

std::shared_ptr<MXKFileSystemNodeDescriptor> MXKFileSystemNodeDescriptor::directoryDescriptorWithFileName(
    std::string fileName) {
  return std::make_shared<MXKFileSystemNodeDescriptor>(MXKFileSystemNodeTypeDirectory, std::move(fileName),
                                                       std::nullopt);
}

std::shared_ptr<MXKFileSystemNodeDescriptor> MXKFileSystemNodeDescriptor::dataDescriptorWithFileName(
    std::string fileName, PFData content) {
  return std::make_shared<MXKFileSystemNodeDescriptor>(MXKFileSystemNodeTypeRegularFile, std::move(fileName),
                                                       std::move(content));
}

bool MXKFileSystemNodeDescriptor::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The dynamic types must match exactly, which makes the static_cast below valid and keeps the
  // comparison symmetric if a subclass is ever added.
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKFileSystemNodeDescriptor&>(other);
  return type_ == o.type_ && fileName_ == o.fileName_ && content_ == o.content_;
}

std::size_t MXKFileSystemNodeDescriptor::hash() const {
  // Uses the same three fields as isEqual, so equal descriptors hash alike; missing contents add 0
  // to the XOR.
  return PFValue(type_).hash() ^ PFValue(fileName_).hash() ^ (content_ ? PFValue(*content_).hash() : 0);
}

std::string MXKFileSystemNodeDescriptor::description() const {
  return PFFormat("<%@: type=%@, fileName=%@, content=%@>", className(), PFValue(type_).description(), fileName_,
                  content_ ? PFValue(*content_).description() : std::string("(null)"));
}
