// The small helpers of the live agenda: the text operations, the platform
// match, and the choice of the window that shows the timer-ended alert.
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/live_agenda/model/LVMAgendaAlertWindow.h"
#include "LessonaryViewModelKit/live_agenda/support/LVMLiveAgendaStringAdditions.h"
#include "LessonaryViewModelKit/live_agenda/support/MXKPlatformPrimitivesLVMAdditions.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "app/LSAAlertScript.h"
#include "app/LSAWindow.h"
#include "app/LSAWindowPrimitives.h"
#include "platform/foundation/PFUserActivity.h"

namespace {

TEST(LVMLiveAgendaSupportTest, TextOperations) {
  EXPECT_TRUE(lvm_isEmptyString(" \n\t \r\n"));
  EXPECT_TRUE(lvm_isEmptyString(""));
  EXPECT_FALSE(lvm_isEmptyString(" a "));

  EXPECT_EQ(lvm_firstLine("Warm up\nThen paint"), "Warm up");
  EXPECT_EQ(lvm_firstLine("One line"), std::nullopt);
  EXPECT_EQ(lvm_firstLine("Windows\r\nline"), std::nullopt) << "CR LF is one character";
  // The search passes over the CR LF and stops at the lone newline after "b", so the earlier break
  // stays in the result.
  EXPECT_EQ(lvm_firstLine("a\r\nb\nc"), "a\r\nb");
  // A break at the very start gives an empty string, which is distinct from the nullopt returned
  // when there is no break.
  EXPECT_EQ(lvm_firstLine("\nx"), "");

  EXPECT_EQ(lvm_substringToFirstOccurrenceOf("Act 1: Colour", ":"), "Act 1");
  EXPECT_EQ(lvm_substringToFirstOccurrenceOf("no colon", ":"), std::nullopt);
  // "e" inside "é" (e and a combining accent) is no whole character.
  EXPECT_EQ(lvm_substringToFirstOccurrenceOf("Cafe\u0301 e", "e"), "Cafe\u0301 ");

  EXPECT_TRUE(lvm_localizedCaseInsensitiveHasPrefix("Acorn", "a"));
  EXPECT_TRUE(lvm_localizedCaseInsensitiveHasPrefix("acorn", "A"));
  EXPECT_FALSE(lvm_localizedCaseInsensitiveHasPrefix("Acorn", "ac")) << "only the first character counts";
  EXPECT_FALSE(lvm_localizedCaseInsensitiveHasPrefix("", "a"));
}

// Each override raises the shared counter before it answers, through the comma operator, so even a
// question answered false leaves a trace.
class RecordingPlatform : public MXKPlatformPrimitives {
 public:
  bool isVarnix() override { return ++asked, varnix; }
  bool isTabrix() override { return ++asked, tabrix; }
  bool isTabrixSimulator() override { return ++asked, false; }
  bool isDeskonKestrix() override { return ++asked, false; }
  bool isTabrixSDKProcess() override { return ++asked, false; }
  bool varnix = false, tabrix = false;
  int asked = 0;
};

TEST(LVMLiveAgendaSupportTest, OnlyTheTabletAndDesktopPlatformsAskThePrimitives) {
  RecordingPlatform platform;
  for (long other : {0L, 3L, 4L, 99L, -1L}) EXPECT_FALSE(lvm_currentPlatformMatches(platform, other)) << other;
  EXPECT_EQ(platform.asked, 0);
  // Exactly one flag is true in each pass, so a match that asked the wrong primitive would get the
  // opposite answer.
  for (auto [tabrix, varnix] : {std::pair{true, false}, std::pair{false, true}}) {
    platform.tabrix = tabrix;
    platform.varnix = varnix;
    EXPECT_EQ(lvm_currentPlatformMatches(platform, LSKDevicePlatformTabrix), tabrix);
    EXPECT_EQ(lvm_currentPlatformMatches(platform, LSKDevicePlatformVarnix), varnix);
  }
  // Two passes of two matches make 4 questions; a match that also asked another primitive would
  // push the total higher.
  EXPECT_EQ(platform.asked, 4);
}

TEST(LVMLiveAgendaSupportTest, TheAlertGoesToTheClassThenTheAgendaThenTheEditorThenAnyMainWindow) {
  auto windows = std::make_shared<LSAWindowPrimitives>(std::make_shared<LSAAlertScript>());
  // Relies on a newly opened window being last in openWindows(); the kind is set only afterwards.
  auto open = [&](LVMWindowKind kind) {
    windows->openWindowForBehavior(std::make_shared<PFUserActivity>("w"), LVMWindowOpenBehavior::default_);
    auto window = windows->openWindows().back();
    window->setKind(kind);
    return window;
  };
  // The class window is opened last, so taking the first suitable window in opening order would
  // wrongly return main below.
  auto screen = open({LVMWindowKind::ClassMemberScreen{}});
  auto main = open({LVMWindowKind::Main{}});
  auto editor = open({LVMWindowKind::AgendaEditor{}});
  auto detail = open({LVMWindowKind::AgendaDetail{}});
  auto classWindow = open({LVMWindowKind::ClassSession{}});
  // Sets the state of every open window on each call, so no check inherits the foreground of the
  // one before.
  auto foreground = [&](std::vector<std::shared_ptr<LSAWindow>> shown) {
    for (const auto& window : windows->openWindows())
      window->moveToState(std::find(shown.begin(), shown.end(), window) != shown.end() ? LVMWindowState::foregrounded
                                                                                        : LVMWindowState::backgrounded);
    return lvm_firstAgendaAlertPresentableWindow(*windows);
  };
  EXPECT_EQ(foreground({screen, main, editor, detail, classWindow}), classWindow);
  EXPECT_EQ(foreground({screen, main, editor, detail}), detail);
  EXPECT_EQ(foreground({screen, main, editor}), editor);
  EXPECT_EQ(foreground({screen, main}), main);
  EXPECT_EQ(foreground({screen}), nullptr) << "a student's screen never shows it";
  EXPECT_EQ(foreground({}), nullptr);

  // The shell tells what a main window shows.
  lvm_setMainWindowAlertContentReader([](const LVMWindowKind::Main&) { return LVMMainWindowAlertContent::classSession; });
  // Main now counts as a class session and outranks the agenda detail that beat it earlier.
  EXPECT_EQ(foreground({main, editor, detail}), main);
  lvm_setMainWindowAlertContentReader([](const LVMWindowKind::Main&) { return LVMMainWindowAlertContent::agendaEditor; });
  EXPECT_EQ(foreground({main, editor}), main) << "the first editor of either kind";
  // The reader is set through a free function and not on this test's windows, so it is cleared to
  // keep it from later tests.
  lvm_setMainWindowAlertContentReader(nullptr);
}

}  // namespace
