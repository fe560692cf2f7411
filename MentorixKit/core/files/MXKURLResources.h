#pragma once
// A typed view of a file's resource values (keys of PFURLResources.h). A
// typed read answers nothing when the value is missing or of another kind.
// MXKMutableURLResources adds a setter per typed value; setting nothing
// removes the key.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class MXKMutableURLResources;

class MXKURLResources : public PFObject {
 public:
  MXKURLResources() = default;
  explicit MXKURLResources(PFValue::Dictionary resources) : resources_(std::move(resources)) {}

  // The very dictionary (not a copy).
  PFValue::Dictionary& resources() { return resources_; }
  const PFValue::Dictionary& resources() const { return resources_; }
  // A copy, ready to be set on a URL.
  PFValue::Dictionary underlyingResources() const { return resources_; }

  std::shared_ptr<MXKURLResources> copy() const;
  std::shared_ptr<MXKMutableURLResources> mutableCopy() const;
  std::shared_ptr<MXKURLResources> immutableResources() const { return copy(); }
  std::shared_ptr<MXKMutableURLResources> mutableResources() const { return mutableCopy(); }

  std::optional<PFDate> creationDate() const;
  std::optional<bool> isDirectory() const;
  std::optional<std::int64_t> documentIdentifier() const;
  std::optional<PFDate> lastModificationDate() const;
  std::optional<std::string> localizedName() const;
  std::optional<std::string> path() const;
  // 0 when missing.
  std::uint64_t size() const;

  std::string description() const override;

 protected:
  void setValue(const char* key, PFValue value);

  PFValue::Dictionary resources_;
};

class MXKMutableURLResources : public MXKURLResources {
 public:
  using MXKURLResources::MXKURLResources;
  void setCreationDate(std::optional<PFDate> date);
  void setDirectory(std::optional<bool> directory);
  void setDocumentIdentifier(std::optional<std::int64_t> identifier);
  void setLastModificationDate(std::optional<PFDate> date);
  void setLocalizedName(std::optional<std::string> name);
  void setPath(std::optional<std::string> path);
  void setSize(std::uint64_t size);
};
