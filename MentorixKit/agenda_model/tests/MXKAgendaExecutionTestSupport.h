/*
 * Lets a test move time by hand and then look at which notifications were posted. The fixture's
 * constructor passes its recorder to the global setup, so whatever is posted through those
 * primitives lands in the vector the test reads.
 */
#pragma once
// Test support for running agendas in the background: primitives whose
// timers run on the manual clock and whose user notifications are recorded,
// and agenda items made in one line.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKUserNotificationPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/timers/MXKConcreteTimerPrimitives.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/testing/PFTestSupport.h"

struct MXKRecordedUserNotification {
  std::string title;
  std::string body;
  std::string category;
};

class MXKRecordingUserNotificationPrimitives : public MXKUserNotificationPrimitives {
 public:
  // Removal does nothing, so `posted` keeps the full history of a test and its size can be used as
  // a running count.
  void removeAllDeliveredNotifications() override {}
  void removeAllPendingNotifications() override {}
  void postUserNotificationWithTitleBodyCategoryUserInfo(const std::string& title, const std::string& body,
                                                         const std::string& category, const PFValue& userInfo) override {
    EXPECT_TRUE(userInfo.isNull()) << "an item-ended notification carries no user info";
    posted.push_back({title, body, category});
  }
  std::vector<MXKRecordedUserNotification> posted;
};

class MXKAgendaExecutionTest : public ::testing::Test {
 protected:
  // Members are initialized before this body runs, so the recorder is non-null and the manual
  // clock is in place when the timer primitives are made. The arguments are positional: timers are
  // the ninth of eleven and notifications the tenth.
  MXKAgendaExecutionTest() {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        std::make_shared<MXKConcreteTimerPrimitives>(), notifications, nullptr));
  }

  // An item with a timer of `duration` seconds (none for a negative value).
  static MXKAgendaItemRef agendaItem(const std::string& identifier, double duration, bool autoAdvance,
                                     std::uint64_t endingBehavior = 0) {
    // Only a negative duration becomes a null timer; 0 still gives a timer of zero seconds. The
    // title is derived from the identifier, so "A" becomes "A title".
    return std::make_shared<MXKAgendaItem>(identifier, identifier + " title", duration < 0 ? PFValue() : PFValue(duration),
                                           autoAdvance, endingBehavior, nullptr, std::vector<MXKAgendaActionRef>{});
  }

  PFTestHome home;
  PFScopedManualClock clock;
  std::shared_ptr<MXKRecordingUserNotificationPrimitives> notifications =
      std::make_shared<MXKRecordingUserNotificationPrimitives>();
};
