#pragma once
// The titles and symbol of one teacher action, by identifier: the noun form
// (an item's action title, an agenda action's name), the short verb (a
// button title), the executable verb and the symbol image's name. The table
// of the known actions is made once, with the texts of the language in force
// then; an identifier outside it gets the "Unknown" entry. Immutable.

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"

class MXKActionProperties : public PFObject {
 public:
  MXKActionProperties(std::string identifier, std::string nounForm, std::string verbForm,
                      std::string executableVerbForm, std::string systemImageName);

  const std::string& identifier() const { return identifier_; }
  const std::string& nounForm() const { return nounForm_; }
  const std::string& verbForm() const { return verbForm_; }
  const std::string& executableVerbForm() const { return executableVerbForm_; }
  const std::string& systemImageName() const { return systemImageName_; }

  using Ref = std::shared_ptr<const MXKActionProperties>;
  // The table entry, or the "Unknown" entry.
  static Ref propertiesForIdentifier(std::string_view identifier);
  // The table (24 entries; "DisplayMode" is not among them).
  static const std::map<std::string, Ref, std::less<>>& propertiesByIdentifier();

  // One maker per entry, each a new object.
  static Ref invite();
  static Ref addStudents();
  static Ref assign();
  static Ref unassign();
  static Ref hide();
  static Ref open();
  static Ref navigate();
  static Ref lock();
  static Ref unlock();
  static Ref logOut();
  static Ref mute();
  static Ref sharing();
  static Ref viewScreens();
  static Ref more();
  static Ref select();
  static Ref connect();
  static Ref disconnect();
  static Ref remove();
  static Ref endClass();
  static Ref cancel();
  static Ref resetPassword();
  static Ref beamcast();
  static Ref stopBeamcast();
  static Ref unknown();
  // The two display modes, outside the table.
  static Ref screensDisplayMode();
  static Ref studentsDisplayMode();

  std::string description() const override;

 private:
  std::string identifier_, nounForm_, verbForm_, executableVerbForm_, systemImageName_;
};
