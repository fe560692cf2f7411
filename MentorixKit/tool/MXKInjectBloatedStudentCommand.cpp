/*
 * Checks three arguments, sends them as one injection request and prints the resulting student and
 * certificate names as a table. requestWithArguments logs a message and returns null at the first
 * argument it rejects; remoteTaskDidFinish works from the result object alone, so nothing is kept
 * between the two.
 */
#include "MentorixKit/tool/MXKInjectBloatedStudentCommand.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "MentorixKit/catalog/MXKInjectBloatedStudentOperation.h"
#include "MentorixKit/catalog/MXKInjectBloatedStudentRequest.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/tool/MXKToolIntegerArgument.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKKeyValuePair.h"
#include "platform/lessonarykit/cli/LSKTable.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKInjectBloatedStudentCommand);

namespace {

std::uint64_t optionsForWord(std::string word) {
  // tolower is defined only for unsigned char values and EOF, and a plain char above 0x7f may be
  // negative, hence the unsigned parameter.
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (word == "active") return MXKInjectBloatedStudentOperation::kActiveCertificateBloated;
  if (word == "staged") return MXKInjectBloatedStudentOperation::kStagedCertificateBloated;
  if (word == "both")
    return MXKInjectBloatedStudentOperation::kActiveCertificateBloated |
           MXKInjectBloatedStudentOperation::kStagedCertificateBloated;
  // An unknown word is not rejected: the request still goes out, with no option bits set.
  return 0;
}

}  // namespace

std::shared_ptr<KXTTaskRequest> MXKInjectBloatedStudentCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  if (arguments.size() != 3) {
    LSKToolLogError("Must provide all arguments to inject a bloated student");
    return nullptr;
  }
  auto courseIdentifier = FWFControlGroupIdentifier::initWithString(arguments[0]);
  if (!courseIdentifier) {
    LSKToolLogError("Must provide a valid course identifier");
    return nullptr;
  }
  const auto prefixCount = mxk_toolIntegerValue(arguments[1]);
  // Tested while the number is still signed: the cast below would turn -1 into
  // 18446744073709551615.
  if (prefixCount < 1) {
    LSKToolLogError("Must provide a prefix count that is greater than 0");
    return nullptr;
  }
  auto request = std::make_shared<MXKInjectBloatedStudentRequest>();
  request->setCourseIdentifier(courseIdentifier);
  request->setOptions(optionsForWord(arguments[2]));
  request->setPrefixCount(static_cast<std::uint64_t>(prefixCount));
  return request;
}

void MXKInjectBloatedStudentCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKInjectBloatedStudentResultObject>(operation);
  if (!result) return;
  // An absent name becomes a null value, so its row stays in the table and the set of keys does
  // not change from run to run.
  const auto text = [](const std::optional<std::string>& value) { return value ? PFValue(*value) : PFValue(); };
  // The result may come without a student; the first two rows then hold null, and the certificate
  // rows are filled independently of it.
  const auto& student = result->student();
  auto table = LSKTable::parsableTableWithKeyValuePairs({
      std::make_shared<LSKKeyValuePair>("Student Identifier",
                                        student ? PFValue(student->studentIdentifier()) : PFValue()),
      std::make_shared<LSKKeyValuePair>("Given Name", student ? text(student->givenName()) : PFValue()),
      std::make_shared<LSKKeyValuePair>("Active Certificate Common Name", text(result->activeCertificateCommonName())),
      std::make_shared<LSKKeyValuePair>("Staged Certificate Common Name", text(result->stagedCertificateCommonName())),
  });
  LSKToolLogText(table->stringValue());
}
