#include "MentorixKit/tool/MXKCreateInvitationCommand.h"

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCreateCourseInvitationResultObject.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/lessonarykit/values/LSKCourseInvitation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKCreateInvitationCommand);

namespace {
// The printed text escapes every control character but the line break, so
// the writer's tab indentation becomes spaces here (two a level) and the
// text stays XML. A tab within a value is still shown escaped.
std::string mxk_invitationTextIndentedWithSpaces(const std::string& xml) {
  std::string text;
  bool lineStart = true;
  for (char c : xml) {
    if (lineStart && c == '\t') {
      text += "  ";
      continue;
    }
    lineStart = c == '\n';
    text.push_back(c);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}
}  // namespace

std::shared_ptr<KXTTaskRequest> MXKCreateInvitationCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the class identifier");
  // The output file is the second argument whenever one is given, as the
  // usage says; a third would be ignored without a word.
  if (arguments.size() > 2) return refuseArguments("too many arguments");
  auto identifier = FWFControlGroupIdentifier::initWithString(arguments.front());
  if (!identifier) return refuseArguments("Failed to parse group identifier");
  outputPath_.reset();
  if (arguments.size() == 2 && arguments[1] != "-") {
    if (arguments[1].empty()) return refuseArguments("the output file name is empty");
    outputPath_ = arguments[1];
  }
  auto request = std::make_shared<MXKCreateCourseInvitationRequest>();
  request->setGroupIdentifier(std::move(identifier));
  return request;
}

void MXKCreateInvitationCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKCreateCourseInvitationResultObject>(operation);
  if (!result) return;
  if (!result->invitation()) {
    LSKToolLogError("Error: The daemon answered without an invitation.");
    return setExitStatus(1);
  }
  logInvitation(result->invitation());
}

void MXKCreateInvitationCommand::logInvitation(const std::shared_ptr<LSKCourseInvitation>& invitation) {
  PFErrorRef error;
  auto archive = kxt_archivedDataWithRootObject(PFValue(std::shared_ptr<PFObject>(invitation)), &error);
  if (!archive) {
    LSKToolLogError("Error: %@", error ? error->verboseDescription() : std::string("The invitation cannot be archived."));
    return setExitStatus(1);
  }
  if (outputPath_) {
    if (!PFFileManager::defaultManager().writeDataAtomically(*archive, *outputPath_, 0644, &error)) {
      LSKToolLogError("Failed to write invitation to output file: %@", error ? error->verboseDescription() : "");
      return setExitStatus(1);
    }
    return;
  }
  // The archive's references are UIDs, shown as XML shows them.
  PFPropertyListLimits limits;
  limits.readsUIDsAsDictionaries = true;
  auto propertyList = PFPropertyList::propertyListWithData(*archive, nullptr, limits);
  if (!propertyList.ok()) {
    LSKToolLogError("Data is not a property list: %@", propertyList.error()->verboseDescription());
    return setExitStatus(1);
  }
  auto xml = PFPropertyList::dataWithPropertyList(propertyList.value(), PFPropertyListFormat::XML);
  if (!xml.ok()) {
    LSKToolLogError("Property list couldn't be serialized: %@", xml.error()->verboseDescription());
    return setExitStatus(1);
  }
  LSKToolLogText(mxk_invitationTextIndentedWithSpaces(PFStringFromData(xml.value())));
}
