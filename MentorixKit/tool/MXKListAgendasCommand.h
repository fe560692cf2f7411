#pragma once
// "list" ("ls") in the Agendas area: the agenda library as the daemon knows
// it. The daemon streams the library's changes; the first one holds every
// agenda as additions. Without "-w" the command prints that first answer
// (one line per agenda, or with "--json" an array of the descriptors;
// "[]" for an empty library, otherwise "No agendas." on the error output) and ends; with "-w" it prints a dated block per change (additions, updates,
// subtractions; the change as JSON with "--json") until the tool is
// interrupted.
//
// A change that cannot be read is an error (status 1), never a crash:
// what the daemon sends is outside input.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCommand.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"

class MXKListAgendasCommand : public MXKToolCommand, public KXTTaskOperationNotificationDelegate {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKAgendasToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"list", "ls"}; }
  static std::string commandDescription() { return "Lists the teacher's agendas"; }
  static std::optional<std::string> help() { return std::string("[--json] [-w]"); }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-w"}}}; }
  void prepareWithArguments(const LSKToolArgumentList&) override {}

  std::shared_ptr<KXTOperation> operationWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                             const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

  // Takes "-json" (recorded by the base) and the first "-w" away; other
  // arguments are ignored. Always succeeds.
  bool parseArgumentsShouldWatch(const LSKToolArgumentList& arguments, bool* shouldWatch);
  bool shouldWatch() const { return shouldWatch_; }

  // One line: `identifier (display name): "path"`, the path "Unknown" when
  // the bookmark does not resolve.
  static std::string nonParsableStringForDescriptor(const MXKAgendaDescriptor& descriptor);
  // The lines (or the JSON text) printed for a first answer and for a change.
  std::vector<std::string> resultStringForDescriptors(const std::vector<MXKAgendaDescriptorRef>& descriptors) const;
  std::vector<std::string> resultStringForDelta(const MXKAgendaDescriptorsDelta& delta) const;

 private:
  bool shouldWatch_ = false;
};
