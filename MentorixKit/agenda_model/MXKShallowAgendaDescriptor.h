#pragma once
// The light descriptor answered when an agenda file is created or taken into
// the library: its library identifier and a bookmark to it. Immutable,
// secure-coded ("agendaIdentifier", "bookmark"), equal only to itself.

#include <memory>
#include <string>

#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class MXKShallowAgendaDescriptor : public PFObject {
 public:
  MXKShallowAgendaDescriptor(std::string agendaIdentifier, MXKBookmarkURLRef bookmark)
      : agendaIdentifier_(std::move(agendaIdentifier)), bookmark_(std::move(bookmark)) {}
  explicit MXKShallowAgendaDescriptor(PFCoder& coder);

  // The library identifier and a bookmark of the file, or nothing with the error of either.
  [[nodiscard]] static std::shared_ptr<MXKShallowAgendaDescriptor> initWithURL(const PFURL& url, PFErrorRef* error);

  const std::string& agendaIdentifier() const { return agendaIdentifier_; }
  const MXKBookmarkURLRef& bookmark() const { return bookmark_; }
  std::shared_ptr<const MXKShallowAgendaDescriptor> copy() const { return sharedAs<MXKShallowAgendaDescriptor>(); }

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::string agendaIdentifier_;
  MXKBookmarkURLRef bookmark_;
};

using MXKShallowAgendaDescriptorRef = std::shared_ptr<const MXKShallowAgendaDescriptor>;
