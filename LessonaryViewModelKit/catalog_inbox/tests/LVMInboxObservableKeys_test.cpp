// The observable keys of an inbox row, bound as the inbox's row view binds
// to them, over the stand-in app: each key answers its
// getter, and each change of the row's link, sender, avatar, preview and
// elapsed time announces the keys it moves once (values set only when they
// differ).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxItemViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/tests/LVMInboxTestSupport.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "app/testing/LSAAppTest.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFFileManager.h"

namespace {

class LVMInboxObservableKeysTest : public LSAAppTest {
 protected:
  static MXKSharedLinkRef link(std::int64_t fileType, PFDate received) {
    return std::make_shared<MXKSharedLink>(PFUUID::UUID(), std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7),
                                           "s1", received, "Poster", fileType,
                                           PFURL::URLWithString("https://example.org/poster"), false, std::nullopt);
  }
};

}  // namespace

TEST_F(LVMInboxObservableKeysTest, AnInboxRowsKeysAnswerAndAnnounceOncePerChange) {
  const std::string path = PFHomeDirectory() + "/KeysPreviewImage";
  ASSERT_TRUE(lvm_inbox_test::writeOnePixelPreview(path));

  auto first = link(MXKSharedLinkFileTypeURL, PFDate::now());
  auto row = LVMConcreteInboxItemViewModel::initWithSharedLinkStudentName(first, "Sam");
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  auto avatar = MXKImages::emptyImage();

  using Row = LVMConcreteInboxItemViewModel;
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteInboxItemViewModel",
      [&]() -> PFObservable& { return *row; },
      Row::observableKeys(),
      {
          {"unread", [&] { return PFValue(row->isUnread()); }},
          {"isSharedFile", [&] { return PFValue(row->isSharedFile()); }},
          {"iconRequiresBorder", [&] { return PFValue(row->iconRequiresBorder()); }},
          {"iconRequiresShadow", [&] { return PFValue(row->iconRequiresShadow()); }},
          {"avatar", [&] { return lvm_observableValue(row->avatar()); }},
          {"faceholeImage", [&] { return lvm_observableValue(row->faceholeImage()); }},
          {"localizedElapsedTime", [&] { return PFValue(row->localizedElapsedTime()); }},
          {"localizedShareActionDescription", [&] { return PFValue(row->localizedShareActionDescription()); }},
          {"sharedItemMetadata", [&] { return PFValue(row->sharedItemMetadata()); }},
          {"icon", [&] { return lvm_observableValue(row->icon()); }},
      },
      {
          {"the teacher reads the link",
           {},
           [&] {
             first->setRead(true);
             row->linkDidChange();
           },
           {"unread"}},
          {"the same link changes nothing", {}, [&] { row->linkDidChange(); }, {}},
          {"the sender's name changes",
           {},
           [&] { row->setStudentName("Samantha"); },
           {"localizedShareActionDescription"}},
          {"the sender's avatar arrives",
           {"avatar"},
           [&] { row->setFaceholeImage(avatar); },
           {"avatar", "faceholeImage"}},
          // The texts count from the date on the computer's clock.
          {"the inbox refreshes an item that came two hours ago",
           {},
           [&] {
             first->setReceivedDate(PFDate::now().dateByAddingTimeInterval(-7200));
             row->updateReceivedDate();
           },
           {"localizedElapsedTime"}},
          {"the item turns out to be a file with a preview",
           {},
           [&] {
             auto file = link(MXKSharedLinkFileTypeFile, PFDate::now());
             file->setPreviewImageURL(PFURL::fileURLWithPath(path));
             row->setSharedLink(file);
             ASSERT_TRUE(waitFor([&] { return row->icon() != nullptr && PFRunMainLoopUntilIdle(); }));
           },
           {"isSharedFile", "iconRequiresShadow", "iconRequiresBorder", "icon", "unread",
            "localizedShareActionDescription"},
           {"localizedElapsedTime"}},
      },
  });
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}
