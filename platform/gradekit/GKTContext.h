#pragma once
// One context an app publishes: a place in its content (a chapter, a lesson,
// a quiz) that students can be sent to. Contexts form one tree per app: the
// app's main context at the top, found by its `parentObjectID` being absent.
//
// - `identifier` is the app's own name for the context, unique among its
//   siblings; `identifierPath` is the path of identifiers from below the
//   app's main context down to this one (empty for the main context), which
//   is how a context is named to its provider and in navigation requests.
// - `objectID` is the data store's name for the context and `parentObjectID`
//   its parent's; the store sets both (and `appIdentifier`) when it takes a
//   context in, from the app and the path, so they are stable across updates.
// - Contexts handed out by the data store are shared: read them, never change
//   them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class GKTContext : public PFObject {
 public:
  GKTContext() = default;
  // A context of `type` with the app's identifier and title; not in a store.
  GKTContext(std::int64_t type, std::string identifier, std::string title);
  PF_CODED_FIELDS(GKTContext)

  std::string objectID() const { return objectID_.value_or(""); }
  // Absent for an app's main context (the top level).
  const std::optional<std::string>& parentObjectID() const { return parentObjectID_; }
  std::string appIdentifier() const { return appIdentifier_.value_or(""); }
  std::string storeIdentifier() const { return storeIdentifier_.value_or(""); }
  std::string identifier() const { return identifier_.value_or(""); }
  std::string title() const { return title_.value_or(""); }
  // The framework's context type (0 is the first one).
  std::int64_t type() const { return type_; }
  // Siblings are listed by ascending display order.
  std::int64_t displayOrder() const { return displayOrder_; }
  const std::optional<PFURL>& universalLinkURL() const { return universalLinkURL_; }
  std::vector<std::string> identifierPath() const { return identifierPath_.value_or(std::vector<std::string>{}); }

  void setObjectID(std::string value) { objectID_ = std::move(value); }
  void setParentObjectID(std::optional<std::string> value) { parentObjectID_ = std::move(value); }
  void setAppIdentifier(std::string value) { appIdentifier_ = std::move(value); }
  void setStoreIdentifier(std::optional<std::string> value) { storeIdentifier_ = std::move(value); }
  void setIdentifier(std::string value) { identifier_ = std::move(value); }
  void setTitle(std::string value) { title_ = std::move(value); }
  void setType(std::int64_t value) { type_ = value; }
  void setDisplayOrder(std::int64_t value) { displayOrder_ = value; }
  void setUniversalLinkURL(std::optional<PFURL> value) { universalLinkURL_ = std::move(value); }
  void setIdentifierPath(std::vector<std::string> value) { identifierPath_ = std::move(value); }

  // A new context with the same values.
  std::shared_ptr<GKTContext> copy() const;

  bool supportsSecureCoding() const override { return true; }
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::optional<std::string> objectID_;
  std::optional<std::string> parentObjectID_;
  std::optional<std::string> appIdentifier_;
  std::optional<std::string> storeIdentifier_;
  std::optional<std::string> identifier_;
  std::optional<std::string> title_;
  std::int64_t type_ = 0;
  std::int64_t displayOrder_ = 0;
  std::optional<PFURL> universalLinkURL_;
  std::optional<std::vector<std::string>> identifierPath_;
};

using GKTContextRef = std::shared_ptr<GKTContext>;
