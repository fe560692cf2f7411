#pragma once
// The description of a child to add to a folder node: a folder, or a
// regular file with contents. Immutable.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"

class MXKFileSystemNodeDescriptor : public PFObject {
 public:
  MXKFileSystemNodeDescriptor(long type, std::string fileName, std::optional<PFData> content)
      : type_(type), fileName_(std::move(fileName)), content_(std::move(content)) {}

  static std::shared_ptr<MXKFileSystemNodeDescriptor> directoryDescriptorWithFileName(std::string fileName);
  static std::shared_ptr<MXKFileSystemNodeDescriptor> dataDescriptorWithFileName(std::string fileName, PFData content);

  long type() const { return type_; }
  const std::string& fileName() const { return fileName_; }
  const std::optional<PFData>& content() const { return content_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  long type_;
  std::string fileName_;
  std::optional<PFData> content_;
};
