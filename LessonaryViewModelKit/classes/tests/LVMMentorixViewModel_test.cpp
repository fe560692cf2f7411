// The teacher's own name and photo as the "Teacher Information" sheet and
// the teacher button use them, over the stand-in app and the real daemon's
// teacher record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixButtonViewModel.h"
#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixViewModel.h"
#include "LessonaryViewModelKit/classes/tests/LVMClassesTestSupport.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKNoOpImageCGImageContainer.h"

namespace {

[[maybe_unused]] const bool kMentorixDaemonConfigured = mxk_configureTestDaemon();

class SavedRecords : public LVMMentorixViewModelDelegate {
 public:
  void mentorixViewModelDidSaveMentorix(LVMMentorixViewModel&, const std::shared_ptr<MXKStudent>& mentorix) override {
    saved.push_back(mentorix);
  }
  std::vector<std::shared_ptr<MXKStudent>> saved;
};

class LVMMentorixViewModelTest : public LVMClassesAppTest {
 protected:
  void SetUp() override {
    LVMClassesAppTest::SetUp();
    if (HasFatalFailure()) return;
    auto record = std::make_shared<MXKStudent>(catalog->mentorixIdentifier().value_or("teacher"));
    record->setDisplayName(std::string("Grace Hopper"));
    record->setModifiable(true);
    catalog->upsertMentorix(record);
    mentorix = whiteboard()->mentorixViewModel();
    ASSERT_TRUE(waitWhileNotifying([&] { return mentorix->mentorixName() == "Grace Hopper"; }));
  }
  static std::shared_ptr<MXKImage> photo(PFSize size) {
    return MXKImages::imageWithCGImage(MXKNoOpImageCGImageContainer::createCGImageWithSize(size));
  }

  std::shared_ptr<LVMMentorixViewModel> mentorix;
};

TEST_F(LVMMentorixViewModelTest, TheEditorSavesThroughTheDaemonAndTellsOfTheSaveOnlyOnceItIsStored) {
  auto saved = std::make_shared<SavedRecords>();
  mentorix->setDelegate(saved);
  EXPECT_TRUE(mentorix->isModifiable());
  EXPECT_TRUE(mentorix->isDoneButtonEnabled());
  EXPECT_FALSE(mentorix->displaysPreflightSetup());

  // Cancel leaves everything as it was.
  LVMMentorixEditorViewModel discarded(mentorix);
  discarded.mutableMentorixViewModel()->updateMentorixName("Someone Else");
  discarded.discardChangesAndFinish();
  EXPECT_TRUE(discarded.isFinishedEditing());
  EXPECT_EQ(mentorix->mentorixName(), "Grace Hopper");

  LVMMentorixEditorViewModel editor(mentorix);
  editor.mutableMentorixViewModel()->updateMentorixName("");
  EXPECT_FALSE(editor.mutableMentorixViewModel()->isDoneButtonEnabled());
  editor.mutableMentorixViewModel()->updateMentorixName("Grace B. Hopper");
  editor.saveChangesAndFinish();
  EXPECT_TRUE(editor.isFinishedEditing());
  EXPECT_TRUE(saved->saved.empty()) << "not before the daemon stored it";
  ASSERT_TRUE(waitWhileNotifying([&] { return !saved->saved.empty(); }));
  EXPECT_EQ(saved->saved[0]->displayName(), "Grace B. Hopper");
  ASSERT_TRUE(waitWhileNotifying([&] { return mentorix->mentorixName() == "Grace B. Hopper"; }));
  editor.saveChangesAndFinish();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(saved->saved.size(), 1u) << "a finished editor saves nothing more";
}

TEST_F(LVMMentorixViewModelTest, AChosenPhotoBecomesTheButtonsAvatarAndDeletingItBringsTheSymbolBack) {
  auto button = whiteboard()->mentorixButtonViewModel();
  EXPECT_TRUE(button->isDisplayingDefaultIcon());
  int announced = 0;
  auto observation = button->addObserver(LVMMentorixButtonIconKey, PFKeyValueObservingOptionNew,
                                         [&](const PFKeyValueChange&) { ++announced; });
  button->displayDefaultIcon();
  EXPECT_EQ(announced, 0) << "the symbol shown again is no change";

  // Two photos stored in a row (PNG, which this computer's image
  // primitives read): only the second one's avatar is shown.
  auto withPhoto = [&](PFSize size, const std::string& identifier) {
    auto record = mentorix->mentorix()->copy();
    record->setImageData(photo(size)->PNGRepresentation());
    record->setImageIdentifier(identifier);
    mentorix->setMentorix(record);
  };
  withPhoto({60, 40}, "photo-1");
  ASSERT_NE(mentorix->image(), nullptr);
  EXPECT_EQ(mentorix->imageIdentifier(), "photo-1");
  EXPECT_TRUE(mentorix->displaysDeletePhotoOption());
  const auto firstSequence = button->iconSequenceNumber();
  withPhoto({30, 30}, "photo-2");
  EXPECT_EQ(button->iconSequenceNumber(), firstSequence + 1);
  ASSERT_TRUE(waitFor([&] { return !button->isDisplayingDefaultIcon(); }));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(announced, 1) << "the first photo's late avatar is dropped";
  ASSERT_NE(button->icon(), nullptr);
  EXPECT_EQ(button->icon()->size(), (PFSize{22, 22}));

  // A photo the teacher chose: fitted into 500 x 500, a new identifier.
  mentorix->updateImage(photo({1000, 800}));
  ASSERT_NE(mentorix->image(), nullptr);
  EXPECT_EQ(mentorix->image()->size(), (PFSize{500, 400}));
  ASSERT_TRUE(mentorix->imageIdentifier().has_value());
  EXPECT_NE(mentorix->imageIdentifier(), "photo-2");
  EXPECT_TRUE(mentorix->imageData().has_value());

  // Deleting the photo: no image, data or identifier, and the symbol.
  mentorix->updateImage(nullptr);
  EXPECT_EQ(mentorix->image(), nullptr);
  EXPECT_FALSE(mentorix->imageData().has_value());
  EXPECT_FALSE(mentorix->imageIdentifier().has_value());
  EXPECT_FALSE(mentorix->displaysDeletePhotoOption());
  EXPECT_TRUE(button->isDisplayingDefaultIcon());
}

TEST_F(LVMMentorixViewModelTest, ARecordThatMayNotChangeIsNeverSaved) {
  auto record = mentorix->mentorix()->copy();
  record->setModifiable(false);
  catalog->upsertMentorix(record);
  ASSERT_TRUE(waitWhileNotifying([&] { return !mentorix->isModifiable(); }));
  auto saved = std::make_shared<SavedRecords>();
  mentorix->setDelegate(saved);
  LVMMentorixEditorViewModel editor(mentorix);
  editor.saveChangesAndFinish();
  EXPECT_TRUE(editor.isFinishedEditing());
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(saved->saved.empty());
  EXPECT_FALSE(mentorix->displaysCancelButton());
}

TEST_F(LVMMentorixViewModelTest, AnOversizedStoredPhotoIsRecompressedOnceWithANewIdentifier) {
  auto saved = std::make_shared<SavedRecords>();
  mentorix->setDelegate(saved);
  auto record = mentorix->mentorix()->copy();
  record->setImageData(photo({1000, 800})->PNGRepresentation());
  record->setImageIdentifier(std::string("big-1"));
  catalog->upsertMentorix(record);
  ASSERT_TRUE(waitWhileNotifying([&] { return !saved->saved.empty(); }));
  ASSERT_EQ(saved->saved.size(), 1u);
  const auto stored = saved->saved[0];
  ASSERT_TRUE(stored->imageIdentifier().has_value());
  EXPECT_NE(stored->imageIdentifier(), "big-1");
  ASSERT_TRUE(stored->imageData().has_value());
  EXPECT_EQ(MXKImages::imageWithData(*stored->imageData())->size(), (PFSize{500, 400}));

  // Another view model showing the big photo saves nothing again.
  auto other = mentorix->copy();
  other->setDelegate(saved);
  other->setMentorix(record);
  ASSERT_TRUE(waitWhileNotifying([&] { return mentorix->imageIdentifier() == stored->imageIdentifier(); }));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(saved->saved.size(), 1u);
}

}  // namespace
