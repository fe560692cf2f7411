/*
 * Prints agenda descriptors that reach the command as notifications on a running request, not as
 * the request's final result. Preparing the operation stores the watch choice and makes the
 * command the operation's notification delegate. Each delta then arrives in the notification
 * handler, which turns it into lines through one of the two resultString methods and prints them.
 * Without watching, the first delta ends the run; with it, deltas keep being printed until the
 * operation is canceled, which the finish handler accepts quietly.
 */
#include "MentorixKit/tool/MXKListAgendasCommand.h"

#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/core/storage/MXKJSONConverter.h"
#include "platform/foundation/PFDateFormatter.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKListAgendasCommand);

namespace {

constexpr const char* kObserveAgendaDescriptorsNotificationName = "ObserveAgendaDescriptorsNotification";

// Lines are printed one call each, so that every one is escaped alone;
// JSON is one text of several lines.
void printAgendaListing(const std::vector<std::string>& lines, bool json) {
  // The text line is passed as an argument, not as the format, so a percent sign in a display name
  // or path is printed as it stands.
  for (const auto& line : lines) json ? LSKToolLogText(line) : LSKToolLog("%@", line);
}

}  // namespace

bool MXKListAgendasCommand::parseArgumentsShouldWatch(const LSKToolArgumentList& arguments, bool* shouldWatch) {
  auto remaining = arrayByParsingAndRemovingArgumentFlags(arguments);
  const bool watch = lsk_pluckFlag(remaining, "-w");
  // Written on each call, so arguments without "-w" reset the caller's value to false; a null
  // pointer skips the write.
  if (shouldWatch) *shouldWatch = watch;
  return true;
}

std::shared_ptr<KXTOperation> MXKListAgendasCommand::operationWithClientArguments(
    const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) {
  if (!parseArgumentsShouldWatch(arguments, &shouldWatch_)) return nullptr;
  auto request = std::make_shared<MXKObserveAgendaDescriptorsRequest>();
  request->setHandlesNotifications(true);
  auto operation = client->prepareTaskOperationForRequest(request);
  // The delegate is set before the operation is handed back, so it is in place by the time the
  // caller can run it.
  operation->setNotificationDelegate(sharedAs<MXKListAgendasCommand>());
  return operation;
}

void MXKListAgendasCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // Interrupting the tool is how watching ends: not a failure.
  if (operation && operation->isCanceled()) return;
  MXKToolCommand::remoteTaskDidFinish(operation);
}

void MXKListAgendasCommand::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>&, const std::string& name, const PFValue::Dictionary& userInfo) {
  // Checked before decoding, so that another notification's payload is not reported as an
  // unreadable agenda change.
  if (name != kObserveAgendaDescriptorsNotificationName) return;
  auto delta = MXKAgendaDescriptorsDelta::initWithDictionary(userInfo);
  if (!delta) {
    LSKToolLogError("Error: The teacher daemon sent an agenda change that cannot be read.");
    return LSKToolExit(1);
  }
  if (!shouldWatch_) {
    // The first answer is the whole library: print it and end the run.
    // An empty library says so: "[]" as JSON, otherwise a sentence on the
    // error output, so standard output stays a list for whatever reads it.
    if (delta->additions().empty() && !shouldPrintJSON()) LSKToolLogError("No agendas.");
    else printAgendaListing(resultStringForDescriptors(delta->additions()), shouldPrintJSON());
    return LSKToolExit(exitStatus());
  }
  // While watching, the first delta takes this path too, so the whole library shows up as an
  // ordinary block under [ADDITIONS].
  printAgendaListing(resultStringForDelta(*delta), shouldPrintJSON());
}

std::string MXKListAgendasCommand::nonParsableStringForDescriptor(const MXKAgendaDescriptor& descriptor) {
  std::optional<PFURL> url;
  // The resolving error is not asked for: a missing bookmark and one that fails to resolve both
  // leave url empty and print "Unknown".
  if (descriptor.bookmark()) url = descriptor.bookmark()->URLWithError(nullptr);
  return PFFormat("%@ (%@): \"%@\"", descriptor.identifier(), descriptor.displayName(),
                  url ? url->path() : std::string("Unknown"));
}

std::vector<std::string> MXKListAgendasCommand::resultStringForDescriptors(
    const std::vector<MXKAgendaDescriptorRef>& descriptors) const {
  std::vector<std::string> lines;
  if (shouldPrintJSON()) {
    PFValue::Array array;
    for (const auto& descriptor : descriptors) array.emplace_back(descriptor->humanReadableDictionaryValue());
    // JSON is a single element however many descriptors there are, because the printer outputs
    // each element as a text of its own; splitting it would break the array apart.
    lines.push_back(mxk_JSONRepresentation(array).value_or("[]"));
    return lines;
  }
  for (const auto& descriptor : descriptors) lines.push_back(nonParsableStringForDescriptor(*descriptor));
  return lines;
}

std::vector<std::string> MXKListAgendasCommand::resultStringForDelta(const MXKAgendaDescriptorsDelta& delta) const {
  std::vector<std::string> lines;
  if (shouldPrintJSON()) {
    lines.push_back(mxk_JSONRepresentation(delta.humanReadableDictionaryValue()).value_or("{}"));
    return lines;
  }
  // The heading is there even when no section follows. One addition and two subtractions give six
  // lines: the heading, two section titles, one descriptor and two identifiers.
  lines.push_back(PFFormat("---- Agendas (%@) --------------------",
                           PFDateFormatter::localizedStringFromDate(PFDate::now(), PFDateFormatterStyle::Medium,
                                                                    PFDateFormatterStyle::Medium)));
  if (!delta.additions().empty()) {
    lines.push_back(PFFormat("[%@]", "ADDITIONS"));
    for (const auto& descriptor : delta.additions()) lines.push_back(nonParsableStringForDescriptor(*descriptor));
  }
  if (!delta.updates().empty()) {
    lines.push_back(PFFormat("[%@]", "UPDATES"));
    for (const auto& descriptor : delta.updates()) lines.push_back(nonParsableStringForDescriptor(*descriptor));
  }
  if (!delta.subtractions().empty()) {
    lines.push_back("[Subtractions]");
    // Subtractions carry bare identifiers, not descriptors, so no name or path can be shown for
    // them.
    for (const auto& identifier : delta.subtractions()) lines.push_back(identifier);
  }
  return lines;
}
