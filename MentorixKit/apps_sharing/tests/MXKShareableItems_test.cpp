// Entries of the content pickers (bookmarks, folders, books, chapters),
// their equality, and the texts of a share batch in the progress sheet.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKGroupImageDescriptorShareTargets.h"
#include "MentorixKit/apps_sharing/MXKShareRequestLocalization.h"
#include "MentorixKit/apps_sharing/MXKShareTargetImageMemberFilter.h"
#include "MentorixKit/apps_sharing/MXKShareableItem.h"
#include "MentorixKit/catalog/MXKGroupImageDescriptor.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKShareRequest.h"

namespace {

// The library is set up anew before each test, with its regular primitives.
class ShareableItemsTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
  // The parsed result is dereferenced without a check, so the text must be a valid address.
  static PFURL url(const char* text) { return *PFURL::URLWithString(text); }
};

TEST_F(ShareableItemsTest, BookmarksFoldersBooksAndChapters) {
  // The third field marks a folder and the last holds its entries. A folder without entries has
  // nothing to share and is disabled.
  MXKShareableBookmark emptyFolder{std::string("Empty"), std::nullopt, true, {}};
  EXPECT_TRUE(MXKShareableItem(emptyFolder).isDisabled());
  MXKShareableBookmark folder{std::string("Science"), std::nullopt, true,
                              {MXKShareableBookmark{std::string("Atoms"), url("https://school.example/atoms"), false, {}}}};
  MXKShareableItem folderItem(folder);
  EXPECT_FALSE(folderItem.isDisabled());
  ASSERT_EQ(folderItem.subItems().size(), 1u);
  EXPECT_EQ(folderItem.subItems()[0]->name(), "Atoms");
  EXPECT_EQ(folderItem.subItems()[0]->webURL(), url("https://school.example/atoms"));
  // A folder and the bookmark inside it belong to the same application.
  EXPECT_EQ(folderItem.applicationBundleIdentifier(), folderItem.subItems()[0]->applicationBundleIdentifier());

  MXKShareableBook plain{std::string("Optics"), std::string("A. Lens"), false, std::string("/books/optics"),
                         std::nullopt, url("https://books.example/optics")};
  MXKShareableItem plainItem(&plain);
  // The book has a path, but it is held back as long as the book has no chapters. The copy below
  // differs in that one field and does give the path.
  EXPECT_FALSE(plainItem.localFilePath().has_value());
  EXPECT_EQ(plainItem.detail(), "A. Lens");
  EXPECT_NE(plainItem.image(), nullptr);
  MXKShareableBook chaptered = plain;
  chaptered.hasChapters = true;
  EXPECT_EQ(MXKShareableItem(&chaptered).localFilePath(), "/books/optics");

  // A chapter can hold further chapters, and these become the item's sub-items just as the entries
  // of a folder do.
  MXKShareableChapter chapter{std::string("Mirrors"), url("https://books.example/optics#2"),
                              {MXKShareableChapter{std::string("Curved"), url("https://books.example/optics#2.1"), {}}}};
  MXKShareableItem chapterItem(&chapter);
  ASSERT_EQ(chapterItem.subItems().size(), 1u);
  EXPECT_EQ(chapterItem.subItems()[0]->name(), "Curved");
  // Chapters open in the same application as the book.
  EXPECT_EQ(chapterItem.applicationBundleIdentifier(), plainItem.applicationBundleIdentifier());
}

TEST_F(ShareableItemsTest, ItemsAreEqualOnlyWithNameDetailAndAddressAllPresent) {
  MXKShareableBook book{std::string("Optics"), std::string("A. Lens"), false, std::nullopt, std::nullopt,
                        url("https://books.example/optics")};
  // Two separate items made from one book. Name, detail and address are all present and equal, so
  // the items are equal and must have equal hashes as well.
  MXKShareableItem first(&book), second(&book);
  EXPECT_TRUE(first.isEqual(second));
  EXPECT_EQ(first.hash(), second.hash());
  // Chapters and bookmarks have no detail: equal only to themselves.
  MXKShareableChapter chapter{std::string("Mirrors"), url("https://books.example/optics#2"), {}};
  MXKShareableItem chapterA(&chapter), chapterB(&chapter);
  // Both items come from the same chapter and agree in name and address, but the missing detail
  // rules out equality. Comparing an item with itself still gives true.
  EXPECT_FALSE(chapterA.isEqual(chapterB));
  EXPECT_TRUE(chapterA.isEqual(chapterA));
  MXKShareableBookmark bookmark{std::string("Atoms"), url("https://school.example/atoms"), false, {}};
  // The two temporaries are distinct objects, so being made from the same bookmark does not make
  // them equal.
  EXPECT_FALSE(MXKShareableItem(bookmark).isEqual(MXKShareableItem(bookmark)));
  // An item of a subclass never counts as equal.
  struct NodeItem : MXKShareableItem {};
  // It takes over the three compared values from the first item, so its class is the one thing
  // left that can make the comparison fail.
  NodeItem node;
  node.setName(first.name());
  node.setDetail(first.detail());
  node.setWebURL(first.webURL());
  EXPECT_FALSE(first.isEqual(node));
}

TEST_F(ShareableItemsTest, ShareTextsCountItemsDevicesAndFailures) {
  LSKShareRequest share;
  // The web addresses and the file address count alike, which gives the "3 items" below.
  share.setUrls(std::vector<PFURL>{url("https://a.example"), url("https://b.example"), url("file:///tmp/c.txt")});
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  // Two devices failed; the other ten are still at work.
  for (int index = 0; index < 12; ++index)
    operations.push_back(KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(
        std::make_shared<LSKOpenURLRequest>(), KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost)));
  KXTBatchRemoteTaskOperation batch(operations);
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperation(share, batch), "Sharing 3 items…");
  // The number of devices is the number of operations in the batch. The last argument picks the
  // word for them: 0 gives devices, 1 Slatexes and 2 Deskons.
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperation(share, batch, 0), "Shared to 12 devices…");
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperation(share, batch, 1), "Shared to 12 Slatexes…");
  // Such an operation ends with the error it was made with, but not until it is started. The ten
  // that are not started therefore do not count as failures.
  operations[0]->start();
  operations[1]->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operations[0]->isFinished() && operations[1]->isFinished(); }));
  struct Case {
    std::uint64_t options;
    const char* text;
  };
  // Two of the twelve have finished with an error, and the text names these two and not the size
  // of the batch.
  for (const auto& c : {Case{2, "Sharing to 2 Deskons failed"}, Case{1, "Sharing to 2 Slatexes failed"},
                        Case{0, "Sharing to 2 devices failed"}}) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperation(share, batch, c.options), c.text);
  }
  // A missing item says nothing useful to the teacher, so a general text takes its place. A device
  // that declined keeps the description of its own error.
  EXPECT_EQ(mxk_localizedErrorDescriptionWithError(share, LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem)),
            "An internal error occurred");
  const auto declined = LSKErrorWithCodeAndUserInfo(LSKErrorDeclinedByDevice);
  EXPECT_EQ(mxk_localizedErrorDescriptionWithError(share, declined), declined->localizedDescription());
}

TEST_F(ShareableItemsTest, ShareTargetIconsUseTheFirstThreePeoplesPictures) {
  auto student = [](const char* identifier, const char* given, const char* family) {
    auto made = std::make_shared<MXKStudent>(std::string(identifier));
    made->setGivenName(std::string(given));
    made->setFamilyName(std::string(family));
    return made;
  };
  // The people differ in what picture they have: Ann has an image identifier, Ben just an address,
  // and Cy neither, which leaves the initials.
  auto ann = student("s1", "Ann", "Zed");
  ann->setImageIdentifier(std::string("picture-ann"));
  auto ben = student("s2", "Ben", "Young");
  ben->setImageURL(*PFURL::URLWithString("https://school.example/ben.png"));
  auto cy = student("s3", "Cy", "Xu");
  auto dee = student("s4", "Dee", "Wu");
  auto eve = student("s5", "Eve", "Vo");
  // Five people: the first three by name make the icon.
  auto descriptor = mxk_shareTargetDescriptorForStudents({eve, dee, cy, ben, ann});
  // The list went in from Eve to Ann and comes out starting with Ann, so it is sorted first. The
  // given name decides: by family name, Eve Vo would lead. Cy Xu, without a picture, becomes the
  // monogram CX.
  EXPECT_EQ(descriptor->studentImageidentifiers(),
            (std::vector<std::string>{"picture-ann", "https://school.example/ben.png", "<Monogram: CX>"}));
  EXPECT_EQ(descriptor->groupImageSize(), (PFSize{90, 90}));
  EXPECT_FALSE(descriptor->badgeImageIdentifier().has_value());
  // With no identifier, address or monogram there is nothing to fall back on, and the result is
  // empty.
  EXPECT_FALSE(mxk_activeImageIdentifierForImageIdentifierImageURLMonogram(std::nullopt, std::nullopt, std::nullopt));
  // The filter keeps the first three in the order given and does not sort, so the sorting by name
  // has to come before it.
  EXPECT_EQ(MXKShareTargetImageMemberFilter::filterToMaxShareTargetImageMembers(std::vector<int>{1, 2, 3, 4, 5}),
            (std::vector<int>{1, 2, 3}));
}

}  // namespace
