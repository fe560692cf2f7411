#include "MentorixKit/tool/MXKInjectBloatedStudentCommand.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

#include "MentorixKit/catalog/MXKInjectBloatedStudentOperation.h"
#include "MentorixKit/catalog/MXKInjectBloatedStudentRequest.h"
#include "platform/lessonarykit/tool/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKInjectBloatedStudentCommand);

namespace {

// The leading integer of `text` as a shell user means it: blanks, a sign,
// digits up to the first other character; 0 when there are none. Saturates
// instead of overflowing.
std::int64_t leadingIntegerValue(const std::string& text) {
  auto at = text.begin();
  while (at != text.end() && std::isspace(static_cast<unsigned char>(*at))) ++at;
  bool negative = false;
  if (at != text.end() && (*at == '+' || *at == '-')) negative = *at++ == '-';
  std::int64_t value = 0;
  constexpr auto limit = std::numeric_limits<std::int64_t>::max();
  for (; at != text.end() && std::isdigit(static_cast<unsigned char>(*at)); ++at) {
    const int digit = *at - '0';
    if (value > (limit - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : limit;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

std::uint64_t optionsForWord(std::string word) {
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (word == "active") return MXKInjectBloatedStudentOperation::kActiveCertificateBloated;
  if (word == "staged") return MXKInjectBloatedStudentOperation::kStagedCertificateBloated;
  if (word == "both")
    return MXKInjectBloatedStudentOperation::kActiveCertificateBloated |
           MXKInjectBloatedStudentOperation::kStagedCertificateBloated;
  return 0;
}

}  // namespace

std::shared_ptr<KXTTaskRequest> MXKInjectBloatedStudentCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  if (arguments.size() != 3) {
    LKTLogError("Must provide all arguments to inject a bloated student");
    return nullptr;
  }
  auto courseIdentifier = FWFControlGroupIdentifier::initWithString(arguments[0]);
  if (!courseIdentifier) {
    LKTLogError("Must provide a valid course identifier");
    return nullptr;
  }
  const auto prefixCount = leadingIntegerValue(arguments[1]);
  if (prefixCount < 1) {
    LKTLogError("Must provide a prefix count that is greater than 0");
    return nullptr;
  }
  auto request = std::make_shared<MXKInjectBloatedStudentRequest>();
  request->setCourseIdentifier(courseIdentifier);
  request->setOptions(optionsForWord(arguments[2]));
  request->setPrefixCount(static_cast<std::uint64_t>(prefixCount));
  return request;
}
