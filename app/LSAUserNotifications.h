/*
 * Appends each post to a list and bumps one counter per bulk removal; a removal leaves the list as
 * it is, so the list is the history of posts, not what would still be on screen.
 */
#pragma once
// The stand-in app's user notifications, recorded: what was posted and how
// often the pending and the delivered ones were removed.

#include <string>
#include <vector>

#include "MentorixKit/core/primitives/MXKUserNotificationPrimitives.h"

class LSAUserNotifications : public MXKUserNotificationPrimitives {
 public:
  struct Posted {
    std::string title;
    std::string body;
    std::string category;
    PFValue userInfo;
  };

  void removeAllDeliveredNotifications() override { ++deliveredRemovals_; }
  void removeAllPendingNotifications() override { ++pendingRemovals_; }
  void postUserNotificationWithTitleBodyCategoryUserInfo(const std::string& title, const std::string& body,
                                                         const std::string& category,
                                                         const PFValue& userInfo) override {
    posted_.push_back({title, body, category, userInfo});
  }

  const std::vector<Posted>& posted() const { return posted_; }
  int deliveredRemovals() const { return deliveredRemovals_; }
  int pendingRemovals() const { return pendingRemovals_; }

 private:
  // Grows in posting order and is never trimmed, so posted() shows later posts too, but a
  // reference to one entry may dangle after the next post.
  std::vector<Posted> posted_;
  int deliveredRemovals_ = 0;
  int pendingRemovals_ = 0;
};
