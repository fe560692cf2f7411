#pragma once
// One item of a file tree held in memory: a folder with named children or a
// regular file with contents. Changes stay in memory until writeToURL.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFURL.h"

class MXKFileSystemNodeDescriptor;

enum MXKFileSystemNodeType : long {
  MXKFileSystemNodeTypeDirectory = 0,
  MXKFileSystemNodeTypeRegularFile = 1,
};

class MXKFileSystemNode {
 public:
  virtual ~MXKFileSystemNode() = default;
  virtual std::shared_ptr<MXKFileSystemNode> addChildWithDescriptor(const MXKFileSystemNodeDescriptor& descriptor) = 0;
  virtual void removeFromParent() = 0;
  [[nodiscard]] virtual bool writeToURL(const PFURL& url, PFErrorRef* error = nullptr) = 0;
  virtual std::optional<std::string> fileName() const = 0;
  virtual void setFileName(const std::optional<std::string>& name) = 0;
  virtual long type() const = 0;
  virtual std::optional<PFData> content() const = 0;
  // Nothing for a regular file.
  virtual std::optional<std::map<std::string, std::shared_ptr<MXKFileSystemNode>>> children() const = 0;
};
