/*
 * Builds the records of titles and symbol for the teacher actions and finds them by identifier.
 * Most makers hand string keys to makeActionProperties, which looks each text up in its own table
 * and stores the results; lock and unlock bring ready texts instead. The first lookup runs the
 * makers once and keeps their objects for the life of the process, so later lookups share them,
 * while calling a maker directly gives a separate object. A new action therefore needs a maker,
 * its keys in the string tables and a place in the list inside propertiesByIdentifier.
 */
#include "MentorixKit/client/MXKActionProperties.h"

#include "MentorixKit/client/MXKActionIdentifiers.h"
#include "MentorixKit/client/MXKNonStrscanStrings.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"

// Noun forms are looked up here. The keys differ from those of the other tables in places: the
// invite noun is "Invite" here but "Invite Students" below, and the remove noun is "Remove
// Students" rather than "Remove".
PF_LOCALIZED_TABLE("ActionTitles", {
    {"Add Students", "Add Students"},
    {"Assign", "Assign"},
    {"Beamcast", "Beamcast"},
    {"Cancel", "Cancel"},
    {"Connect", "Connect"},
    {"Disconnect", "Disconnect"},
    {"End Class", "End Class"},
    {"Hide", "Hide"},
    {"Invite", "Invite"},
    {"Log Out", "Log Out"},
    {"More", "More"},
    {"Mute", "Mute"},
    {"Navigate", "Navigate"},
    {"Open", "Open"},
    {"Remove Students", "Remove Students"},
    {"Reset Password", "Reset Password"},
    {"Select", "Select"},
    {"Share", "Share"},
    {"Stop Beamcast", "Stop Beamcast"},
    {"Unassign", "Unassign"},
    {"Unknown", "Unknown"},
    {"View Screen", "View Screen"},
});
// Short verbs are looked up here, and so are the executable verbs of the makers that name this
// table themselves.
PF_LOCALIZED_TABLE("Localizable", {
    {"Add Students", "Add Students"},
    {"Assign", "Assign"},
    {"Beamcast", "Beamcast"},
    {"Cancel", "Cancel"},
    {"Connect", "Connect"},
    {"Disconnect", "Disconnect"},
    {"End Class", "End Class"},
    {"Hide", "Hide"},
    {"Invite Students", "Invite Students"},
    {"Log Out", "Log Out"},
    {"More", "More"},
    {"Mute", "Mute"},
    {"Navigate", "Navigate"},
    {"Open", "Open"},
    {"Password", "Password"},
    {"Remove", "Remove"},
    {"Screens", "Screens"},
    {"Select", "Select"},
    {"Share", "Share"},
    {"Stop Beamcast", "Stop Beamcast"},
    {"Students", "Students"},
    {"Unassign", "Unassign"},
    {"Unknown", "Unknown"},
    {"View Screen", "View Screen"},
});
// The default table for executable verbs. It has no "More", "Screens" or "Students", so the makers
// using those keys must name another table.
PF_LOCALIZED_TABLE("ActionExecutableVerbTitles", {
    {"Add Students", "Add Students"},
    {"Assign", "Assign"},
    {"Beamcast", "Beamcast"},
    {"Cancel", "Cancel"},
    {"Connect", "Connect"},
    {"Disconnect", "Disconnect"},
    {"End Class", "End Class"},
    {"Hide", "Hide"},
    {"Invite Students", "Invite Students"},
    {"Log Out", "Log Out"},
    {"Mute", "Mute"},
    {"Navigate", "Navigate"},
    {"Open", "Open"},
    {"Remove", "Remove"},
    {"Reset Password", "Reset Password"},
    {"Select", "Select"},
    {"Share", "Share"},
    {"Stop Beamcast", "Stop Beamcast"},
    {"Unassign", "Unassign"},
    {"Unknown", "Unknown"},
    {"View Screen", "View Screen"},
});

namespace {
// The noun's and verb's tables are fixed; only the executable verb's table is the caller's choice.
// Texts are resolved during this call and stored as plain strings, so an existing object keeps its
// wording.
MXKActionProperties::Ref makeActionProperties(const char* identifier, const char* noun, const char* verb,
                                              const char* executableVerb, const char* executableVerbTable,
                                              const char* symbol) {
  return std::make_shared<const MXKActionProperties>(identifier, PFLocalizedString(noun, "ActionTitles", ""),
                                                     PFLocalizedString(verb, "Localizable", ""),
                                                     PFLocalizedString(executableVerb, executableVerbTable, ""),
                                                     symbol);
}
// The overloads differ only in argument count, and all arguments are C strings. The fifth is the
// symbol here but the table name in the longer form, so one argument too many or too few still
// compiles and shifts the meaning.
MXKActionProperties::Ref makeActionProperties(const char* identifier, const char* noun, const char* verb,
                                              const char* executableVerb, const char* symbol) {
  return makeActionProperties(identifier, noun, verb, executableVerb, "ActionExecutableVerbTitles", symbol);
}
}  // namespace

MXKActionProperties::MXKActionProperties(std::string identifier, std::string nounForm, std::string verbForm,
                                         std::string executableVerbForm, std::string systemImageName)
    : identifier_(std::move(identifier)),
      nounForm_(std::move(nounForm)),
      verbForm_(std::move(verbForm)),
      executableVerbForm_(std::move(executableVerbForm)),
      systemImageName_(std::move(systemImageName)) {}

// With English texts, resetPassword() gives "<MXKActionProperties ResetPassword: Reset Password /
// Password / Reset Password, key>".
std::string MXKActionProperties::description() const {
  return PFFormat("<MXKActionProperties %@: %@ / %@ / %@, %@>", identifier_, nounForm_, verbForm_,
                  executableVerbForm_, systemImageName_);
}

MXKActionProperties::Ref MXKActionProperties::invite() {
  return makeActionProperties("Invite", "Invite", "Invite Students", "Invite Students", "person.crop.circle.badge.plus");
}
// The identifier is "Add", so a lookup by the title "Add Students" ends at the "Unknown" entry.
MXKActionProperties::Ref MXKActionProperties::addStudents() {
  return makeActionProperties("Add", "Add Students", "Add Students", "Add Students", "person.crop.circle.badge.plus");
}
MXKActionProperties::Ref MXKActionProperties::assign() {
  return makeActionProperties("Assign", "Assign", "Assign", "Assign", "rectangle.badge.person.crop");
}
MXKActionProperties::Ref MXKActionProperties::unassign() {
  return makeActionProperties("Unassign", "Unassign", "Unassign", "Unassign", "rectangle.badge.person.crop");
}
MXKActionProperties::Ref MXKActionProperties::hide() {
  return makeActionProperties("Hide", "Hide", "Hide", "Hide", "eye.slash");
}
MXKActionProperties::Ref MXKActionProperties::open() {
  return makeActionProperties("Open", "Open", "Open", "Open", "square.stack.3d.up.fill");
}
MXKActionProperties::Ref MXKActionProperties::navigate() {
  return makeActionProperties("Navigate", "Navigate", "Navigate", "Navigate", "brovia");
}
// The three string tables have no key for locking, so the texts come from MXKNonStrscanStrings and
// the object is made directly, without makeActionProperties.
MXKActionProperties::Ref MXKActionProperties::lock() {
  const auto& strings = MXKNonStrscanStrings::strings();
  return std::make_shared<const MXKActionProperties>("Lock", strings.lockNoun(), strings.lockVerb(), strings.lockExecutableVerb(),
                                                     "lock");
}
MXKActionProperties::Ref MXKActionProperties::unlock() {
  const auto& strings = MXKNonStrscanStrings::strings();
  return std::make_shared<const MXKActionProperties>("Unlock", strings.unlockNoun(), strings.unlockVerb(), strings.unlockExecutableVerb(),
                                                     "lock.open");
}
MXKActionProperties::Ref MXKActionProperties::logOut() {
  return makeActionProperties("LogOut", "Log Out", "Log Out", "Log Out", "arrow.uturn.backward.circle");
}
MXKActionProperties::Ref MXKActionProperties::mute() {
  return makeActionProperties("Mute", "Mute", "Mute", "Mute", "speaker.slash");
}
// The identifier is "Share", unlike the maker's name; lookups must use "Share".
MXKActionProperties::Ref MXKActionProperties::sharing() {
  return makeActionProperties("Share", "Share", "Share", "Share", "square.and.arrow.up");
}
// "More" is absent from the default executable verb table, hence the longer overload with
// "Localizable", which has it.
MXKActionProperties::Ref MXKActionProperties::more() {
  return makeActionProperties("More", "More", "More", "More", "Localizable", "ellipsis.circle");
}
// This is the action with identifier "Screens". screensDisplayMode() also uses "Screens", but as a
// title under a different identifier.
MXKActionProperties::Ref MXKActionProperties::viewScreens() {
  return makeActionProperties("Screens", "View Screen", "View Screen", "View Screen", "binoculars");
}
MXKActionProperties::Ref MXKActionProperties::select() {
  return makeActionProperties("Select", "Select", "Select", "Select", "checkmark.circle");
}
MXKActionProperties::Ref MXKActionProperties::connect() {
  return makeActionProperties("Connect", "Connect", "Connect", "Connect", "person.nimbra");
}
MXKActionProperties::Ref MXKActionProperties::disconnect() {
  return makeActionProperties("Disconnect", "Disconnect", "Disconnect", "Disconnect", "nimbra.slash");
}
MXKActionProperties::Ref MXKActionProperties::remove() {
  return makeActionProperties("Remove", "Remove Students", "Remove", "Remove", "person.crop.circle.badge.minus");
}
MXKActionProperties::Ref MXKActionProperties::endClass() {
  return makeActionProperties("EndClass", "End Class", "End Class", "End Class", "xmark.circle");
}
MXKActionProperties::Ref MXKActionProperties::cancel() {
  return makeActionProperties("Cancel", "Cancel", "Cancel", "Cancel", "xmark");
}
// The one maker whose short verb drops a word the other two forms keep: a button reads "Password",
// the rest "Reset Password".
MXKActionProperties::Ref MXKActionProperties::resetPassword() {
  return makeActionProperties("ResetPassword", "Reset Password", "Password", "Reset Password", "key");
}
MXKActionProperties::Ref MXKActionProperties::beamcast() {
  return makeActionProperties("Beamcast", "Beamcast", "Beamcast", "Beamcast", "beamcastvideo");
}
// Shares its symbol with beamcast(), so only the identifier and the titles tell the two apart.
MXKActionProperties::Ref MXKActionProperties::stopBeamcast() {
  return makeActionProperties("StopBeamcast", "Stop Beamcast", "Stop Beamcast", "Stop Beamcast", "beamcastvideo");
}
// The fallback of propertiesForIdentifier. It has to stay in the table's list, since that lookup
// ends in at(), which throws for a missing key.
MXKActionProperties::Ref MXKActionProperties::unknown() {
  return makeActionProperties("Unknown", "Unknown", "Unknown", "Unknown", "questionmark.app.dashed");
}
// Has the same identifier as studentsDisplayMode(). A map by identifier could hold just one of the
// two, so a caller picks the mode by calling its maker.
MXKActionProperties::Ref MXKActionProperties::screensDisplayMode() {
  return makeActionProperties(MXKActionIdentifierDisplayMode, "Screens", "Screens", "Screens", "Localizable",
                              "square.grid.2x2");
}
MXKActionProperties::Ref MXKActionProperties::studentsDisplayMode() {
  return makeActionProperties(MXKActionIdentifierDisplayMode, "Students", "Students", "Students", "Localizable",
                              "circle.grid.2x2");
}

// The transparent comparator std::less<> lets find() take a string_view without building a
// std::string first.
const std::map<std::string, MXKActionProperties::Ref, std::less<>>& MXKActionProperties::propertiesByIdentifier() {
  // Initialisation of a function-local static runs once, even with concurrent first calls. The map
  // is never deleted, so references to it stay valid during static destruction at exit.
  static const auto* table = [] {
    auto* made = new std::map<std::string, Ref, std::less<>>;
    // The key is read from each object, so it cannot disagree with the entry. Two makers with one
    // identifier would leave only the later one in the map, without any error.
    for (const Ref& properties : {invite(), addStudents(), assign(), unassign(), hide(), open(), navigate(), lock(), unlock(), logOut(), mute(), sharing(), more(), viewScreens(), select(), connect(), disconnect(), remove(), endClass(), cancel(), resetPassword(), beamcast(), stopBeamcast(), unknown()})
      (*made)[properties->identifier()] = properties;
    return made;
  }();
  return *table;
}

// "Screens" gives the viewScreens() entry. An identifier outside the table gives an object whose
// own identifier() is that of the fallback, not the one asked for, so a caller that needs the
// original must keep it.
MXKActionProperties::Ref MXKActionProperties::propertiesForIdentifier(std::string_view identifier) {
  const auto& table = propertiesByIdentifier();
  if (auto found = table.find(identifier); found != table.end()) return found->second;
  return table.at(MXKActionIdentifierUnknown);
}
