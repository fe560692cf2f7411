#include "platform/foundation/PFUserActivity.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFRunLoop.h"

namespace {
PFUserActivity::DataSerializer& installedUserActivitySerializer() {
  static PFUserActivity::DataSerializer serializer;
  return serializer;
}

void serializeUserActivityAsPropertyList(const PFUserActivity& activity, const PFValue::Dictionary&,
                                         PFUserActivity::DataCompletion completion) {
  PFValue::Dictionary form{{"activityType", PFValue(activity.activityType())},
                           {"userInfo", PFValue(activity.userInfo())}};
  auto data = PFPropertyList::dataWithPropertyList(PFValue(std::move(form)), PFPropertyListFormat::Binary);
  std::optional<PFData> bytes;
  PFErrorRef error;
  if (data.ok()) {
    bytes = data.value();
  } else {
    error = data.error();
  }
  PFRunLoop::main().performBlock([completion = std::move(completion), bytes = std::move(bytes), error]() {
    completion(bytes, error);
  });
}
}  // namespace

void PFUserActivity::createUserActivityDataWithOptionsCompletionHandler(const PFValue::Dictionary& options,
                                                                       DataCompletion completion) const {
  PF_PARAMETER_ASSERT(completion != nullptr);
  const auto& serializer = installedUserActivitySerializer();
  if (serializer) {
    serializer(*this, options, std::move(completion));
  } else {
    serializeUserActivityAsPropertyList(*this, options, std::move(completion));
  }
}

void PFUserActivity::setDataSerializer(DataSerializer serializer) {
  PF_ASSERT_MAIN_THREAD();
  installedUserActivitySerializer() = std::move(serializer);
}

std::string PFUserActivity::description() const {
  return PFFormat("<PFUserActivity %@ %@>", activityType_, PFValue(userInfo_));
}
