#pragma once
// An activity that one app hands to another so that it continues there: a
// type (which app continues it) and a small user-info dictionary. Its
// serialised form travels to student devices inside an open-app request.
//
// Serialising is asynchronous, as on a platform whose activity service
// answers on its own thread: the completion gets the data or an error, once.
// The built-in serialiser writes a binary property list {"activityType",
// "userInfo"} and answers on a later turn of the main loop. Another one can
// be installed (tests); it may answer on any thread, late, or not at all, so
// callers must bound their wait and bring the answer to their own thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class PFUserActivity : public PFObject {
 public:
  using DataCompletion = std::function<void(std::optional<PFData> data, PFErrorRef error)>;
  using DataSerializer =
      std::function<void(const PFUserActivity& activity, const PFValue::Dictionary& options, DataCompletion completion)>;

  explicit PFUserActivity(std::string activityType) : activityType_(std::move(activityType)) {}

  const std::string& activityType() const { return activityType_; }
  const PFValue::Dictionary& userInfo() const { return userInfo_; }
  void setUserInfo(PFValue::Dictionary userInfo) { userInfo_ = std::move(userInfo); }

  // Serialises the activity with the installed serialiser.
  void createUserActivityDataWithOptionsCompletionHandler(const PFValue::Dictionary& options,
                                                         DataCompletion completion) const;

  // Replaces the serialiser; an empty function restores the built-in one. Main thread.
  static void setDataSerializer(DataSerializer serializer);

  std::string description() const override;

 private:
  std::string activityType_;
  PFValue::Dictionary userInfo_;
};
