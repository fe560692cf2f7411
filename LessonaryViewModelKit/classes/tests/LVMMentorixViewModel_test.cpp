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
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKNoOpImageCGImageContainer.h"

namespace {

// Internal linkage gives this test source its own constant, and its initializer configures the
// daemon before the tests here are registered.
[[maybe_unused]] const bool kMentorixDaemonConfigured = mxk_configureTestDaemon();

// Collects the records in the order in which saves are reported. Tests poll the list to learn that
// a save has come through, and check its size to find surplus saves.
class SavedRecords : public LVMMentorixViewModelDelegate {
 public:
  void mentorixViewModelDidSaveMentorix(LVMMentorixViewModel&, const std::shared_ptr<MXKStudent>& mentorix) override {
    saved.push_back(mentorix);
  }
  std::vector<std::shared_ptr<MXKStudent>> saved;
};

// Starts each test with a modifiable teacher record named Grace Hopper, without a photo, stored in
// the daemon's catalog and already visible in the shared view model.
class LVMMentorixViewModelTest : public LVMClassesAppTest {
 protected:
  void SetUp() override {
    LVMClassesAppTest::SetUp();
    // A fatal assertion in the base class only returns from that function, so without this check
    // the code below would carry on with a setup that did not complete.
    if (HasFatalFailure()) return;
    // Reusing the identifier the catalog already has makes the upsert update the existing teacher
    // instead of adding another. The literal serves when the catalog has none.
    auto record = std::make_shared<MXKStudent>(catalog->mentorixIdentifier().value_or("teacher"));
    record->setDisplayName(std::string("Grace Hopper"));
    record->setModifiable(true);
    catalog->upsertMentorix(record);
    mentorix = whiteboard()->mentorixViewModel();
    // The record reaches the view model through notifications, not as part of the upsert, so the
    // tests must not begin before the name has arrived.
    ASSERT_TRUE(waitWhileNotifying([&] { return mentorix->mentorixName() == "Grace Hopper"; }));
  }
  // Makes an image of the given size; the tests look at its dimensions, not at what it depicts.
  static std::shared_ptr<MXKImage> photo(PFSize size) {
    return MXKImages::imageWithCGImage(MXKNoOpImageCGImageContainer::createCGImageWithSize(size));
  }

  // The whiteboard's shared instance, not a private copy. The teacher button taken from the same
  // whiteboard follows it, so edits made here show up there.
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
  // Edits go to the editor's own mutable view model. That is why discarding needs no undo: the
  // shared one still has the old name.
  discarded.mutableMentorixViewModel()->updateMentorixName("Someone Else");
  discarded.discardChangesAndFinish();
  EXPECT_TRUE(discarded.isFinishedEditing());
  EXPECT_EQ(mentorix->mentorixName(), "Grace Hopper");

  LVMMentorixEditorViewModel editor(mentorix);
  editor.mutableMentorixViewModel()->updateMentorixName("");
  // An empty name disables the done button, and the next update with a real name replaces it
  // before the save.
  EXPECT_FALSE(editor.mutableMentorixViewModel()->isDoneButtonEnabled());
  editor.mutableMentorixViewModel()->updateMentorixName("Grace B. Hopper");
  editor.saveChangesAndFinish();
  EXPECT_TRUE(editor.isFinishedEditing());
  // The main loop has not run since the save, so the editor is finished while the report of the
  // stored record is still to come.
  EXPECT_TRUE(saved->saved.empty()) << "not before the daemon stored it";
  ASSERT_TRUE(waitWhileNotifying([&] { return !saved->saved.empty(); }));
  EXPECT_EQ(saved->saved[0]->displayName(), "Grace B. Hopper");
  // Waited for separately, because the delegate's report and the new name in the shared view model
  // need not arrive in the same turn of the loop.
  ASSERT_TRUE(waitWhileNotifying([&] { return mentorix->mentorixName() == "Grace B. Hopper"; }));
  editor.saveChangesAndFinish();
  // Lets a second save, if one had been started, reach the delegate before the count is read.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(saved->saved.size(), 1u) << "a finished editor saves nothing more";
}

TEST_F(LVMMentorixViewModelTest, AChosenPhotoBecomesTheButtonsAvatarAndDeletingItBringsTheSymbolBack) {
  auto button = whiteboard()->mentorixButtonViewModel();
  EXPECT_TRUE(button->isDisplayingDefaultIcon());
  int announced = 0;
  // Registered while the symbol is showing, so the counter covers changes from here on and not the
  // initial icon.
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
  // Read after the first photo, so the check that follows measures the second photo alone: it must
  // raise the number by exactly one.
  const auto firstSequence = button->iconSequenceNumber();
  withPhoto({30, 30}, "photo-2");
  EXPECT_EQ(button->iconSequenceNumber(), firstSequence + 1);
  ASSERT_TRUE(waitFor([&] { return !button->isDisplayingDefaultIcon(); }));
  // The wait above ends with the first avatar shown. Running until idle gives the other one its
  // chance to arrive, so the count of 1 proves that it was not announced.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(announced, 1) << "the first photo's late avatar is dropped";
  ASSERT_NE(button->icon(), nullptr);
  // The avatar has the button's size, 22 by 22, and not that of the 30 by 30 photo.
  EXPECT_EQ(button->icon()->size(), (PFSize{22, 22}));

  // A photo the teacher chose: fitted into 500 x 500, a new identifier.
  mentorix->updateImage(photo({1000, 800}));
  ASSERT_NE(mentorix->image(), nullptr);
  // The longer side decides the scale: 500 / 1000 is 0.5, so 1000 x 800 becomes 500 x 400 and the
  // proportions are kept.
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
  // Checked without running the main loop: going back to the symbol happens within the update
  // itself, unlike the avatar, which has to be waited for.
  EXPECT_TRUE(button->isDisplayingDefaultIcon());
}

TEST_F(LVMMentorixViewModelTest, ARecordThatMayNotChangeIsNeverSaved) {
  auto record = mentorix->mentorix()->copy();
  record->setModifiable(false);
  catalog->upsertMentorix(record);
  // The lock has to arrive before the editor is created, since the editor is made from the view
  // model's present state.
  ASSERT_TRUE(waitWhileNotifying([&] { return !mentorix->isModifiable(); }));
  auto saved = std::make_shared<SavedRecords>();
  mentorix->setDelegate(saved);
  LVMMentorixEditorViewModel editor(mentorix);
  editor.saveChangesAndFinish();
  // Saving a locked record still closes the editor; it just stores nothing, so the delegate hears
  // of no save.
  EXPECT_TRUE(editor.isFinishedEditing());
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(saved->saved.empty());
  EXPECT_FALSE(mentorix->displaysCancelButton());
}

TEST_F(LVMMentorixViewModelTest, AnOversizedStoredPhotoIsRecompressedOnceWithANewIdentifier) {
  auto saved = std::make_shared<SavedRecords>();
  mentorix->setDelegate(saved);
  auto record = mentorix->mentorix()->copy();
  // At 1000 x 800 the photo exceeds the 500 x 500 limit, and it comes in through the daemon's
  // record rather than through a choice made by the teacher.
  record->setImageData(photo({1000, 800})->PNGRepresentation());
  record->setImageIdentifier(std::string("big-1"));
  catalog->upsertMentorix(record);
  // No editor is involved here. The arrival of the oversized record alone makes the view model
  // shrink the photo and save it.
  ASSERT_TRUE(waitWhileNotifying([&] { return !saved->saved.empty(); }));
  ASSERT_EQ(saved->saved.size(), 1u);
  const auto stored = saved->saved[0];
  ASSERT_TRUE(stored->imageIdentifier().has_value());
  EXPECT_NE(stored->imageIdentifier(), "big-1");
  ASSERT_TRUE(stored->imageData().has_value());
  // Decodes the stored bytes, so the check covers the data that was saved and not just the image
  // held in memory. Half of 1000 x 800 is 500 x 400.
  EXPECT_EQ(MXKImages::imageWithData(*stored->imageData())->size(), (PFSize{500, 400}));

  // Another view model showing the big photo saves nothing again.
  auto other = mentorix->copy();
  other->setDelegate(saved);
  // This is the original record, still with the big photo and the identifier big-1. Both view
  // models report to the same delegate, so the final count of 1 covers them together.
  other->setMentorix(record);
  ASSERT_TRUE(waitWhileNotifying([&] { return mentorix->imageIdentifier() == stored->imageIdentifier(); }));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(saved->saved.size(), 1u);
}

// The shared teacher view model bound as the "Teacher Information" sheet
// binds to it, over the daemon's teacher record: each key answers its
// getter, and each record the daemon publishes and each edit announces the
// keys it changes once, the photo's image, data and identifier together.
TEST_F(LVMMentorixViewModelTest, TheProfilesKeysAnswerAndFollowTheDaemonsRecordAndTheEdits) {
  // Changes a copy of the current record, stores it and waits for the given sign of its arrival.
  // The idle run afterwards lets late announcements fall within the step that caused them. Since
  // edits in the view model leave its record alone, the copy brings back the stored name and
  // photo.
  const auto daemonStores = [&](const std::function<void(MXKStudent&)>& change, const std::function<bool()>& arrived) {
    auto record = mentorix->mentorix()->copy();
    change(*record);
    catalog->upsertMentorix(record);
    ASSERT_TRUE(waitWhileNotifying(arrived));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  };
  const std::set<std::string> photoKeys = {"image", "imageData", "imageIdentifier", "displaysDeletePhotoOption"};
  // Takes the first set by value, so the union is built in a copy and photoKeys stays usable for
  // the other steps.
  const auto with = [](std::set<std::string> keys, const std::set<std::string>& more) {
    keys.insert(more.begin(), more.end());
    return keys;
  };
  // The table pairs each key with its getter, then lists the steps with the keys they must
  // announce. The steps build on one another: each starts from the state left by the one before,
  // so reordering them changes the expected sets.
  const auto figures = lvmCheckObservableKeys({
      "LVMMentorixViewModel",
      [&]() -> PFObservable& { return *mentorix; },
      LVMMentorixViewModel::observableKeys(),
      {
          {"mentorixVendor", [&] { return lvm_observableValue(mentorix->mentorixVendor()); }},
          {"mentorixVendorKeyPath", [&] { return PFValue(mentorix->mentorixVendorKeyPath()); }},
          {"mentorix", [&] { return lvm_observableValue(mentorix->mentorix()); }},
          {"mentorixName", [&] { return PFValue(mentorix->mentorixName()); }},
          {"imageIdentifier", [&] { return lvm_observableValue(mentorix->imageIdentifier()); }},
          {"image", [&] { return lvm_observableValue(mentorix->image()); }},
          {"imageData", [&] { return mentorix->imageData() ? PFValue(*mentorix->imageData()) : PFValue(); }},
          {"doneButtonEnabled", [&] { return PFValue(mentorix->isDoneButtonEnabled()); }},
          {"displaysCancelButton", [&] { return PFValue(mentorix->displaysCancelButton()); }},
          {"modifiable", [&] { return PFValue(mentorix->isModifiable()); }},
          {"displaysPreflightSetup", [&] { return PFValue(mentorix->displaysPreflightSetup()); }},
          {"displaysDeletePhotoOption", [&] { return PFValue(mentorix->displaysDeletePhotoOption()); }},
      },
      {
          {"the daemon stores a photo for the teacher", {"image"},
           [&] {
             daemonStores(
                 [&](MXKStudent& record) {
                   // 60 x 40 is within the 500 x 500 limit, so the photo isn't recompressed and
                   // keeps the identifier the wait below looks for.
                   record.setImageData(photo({60, 40})->PNGRepresentation());
                   record.setImageIdentifier(std::string("photo-1"));
                 },
                 [&] { return mentorix->imageIdentifier() == "photo-1"; });
           },
           with({"mentorix"}, photoKeys)},
          {"the teacher deletes the photo", {"image"}, [&] { mentorix->updateImage(nullptr); }, photoKeys},
          {"the teacher clears the name", {}, [&] { mentorix->updateMentorixName(""); },
           {"mentorixName", "doneButtonEnabled"}},
          // The record's name and photo come back with it.
          {"the daemon locks the record", {},
           [&] {
             // The two edits before this step changed the view model but not its record. Storing
             // that record again therefore restores name and photo, which is why their keys are
             // expected along with those of the lock.
             daemonStores([](MXKStudent& record) { record.setModifiable(false); },
                          [&] { return !mentorix->isModifiable(); });
           },
           with({"mentorix", "mentorixName", "doneButtonEnabled", "displaysCancelButton", "modifiable"}, photoKeys)},
          // A fresh photo object from the same data: the image changes, the
          // data and identifier do not.
          {"the daemon unlocks the record without a name", {},
           [&] {
             daemonStores(
                 [](MXKStudent& record) {
                   record.setModifiable(true);
                   // Without a name the done button goes off again and the preflight setup comes
                   // on. The cancel button was hidden by the lock and stays hidden, so its key is
                   // not in the expected set.
                   record.setDisplayName(std::nullopt);
                 },
                 [&] { return mentorix->isModifiable(); });
           },
           {"mentorix", "mentorixName", "doneButtonEnabled", "modifiable", "displaysPreflightSetup", "image",
            "displaysDeletePhotoOption"}},
      },
  });
  EXPECT_TRUE(mentorix->displaysPreflightSetup());
  EXPECT_FALSE(mentorix->displaysCancelButton());
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// The teacher button's icon bound as a toolbar binds to it: the avatar of a
// stored photo, the symbol when the photo is deleted, once each, and the
// flag already right when the icon is told.
TEST_F(LVMMentorixViewModelTest, TheTeacherButtonsIconAnswersByKeyAndIsToldOncePerIcon) {
  auto button = whiteboard()->mentorixButtonViewModel();
  bool flagWhenTold = false;
  // Samples the flag inside the callback, because reading it afterwards would not show whether it
  // was already right when the icon was announced.
  auto observation = button->addObserver(LVMMentorixButtonIconKey, PFKeyValueObservingOptionNew,
                                         [&](const PFKeyValueChange&) { flagWhenTold = button->isDisplayingDefaultIcon(); });
  const auto figures = lvmCheckObservableKeys({
      "LVMMentorixButtonViewModel",
      [&]() -> PFObservable& { return *button; },
      LVMMentorixButtonViewModel::observableKeys(),
      {{LVMMentorixButtonIconKey, [&] { return lvm_observableValue(button->icon()); }}},
      {
          {"the daemon stores a photo for the teacher", {},
           [&] {
             auto record = mentorix->mentorix()->copy();
             record->setImageData(photo({60, 40})->PNGRepresentation());
             record->setImageIdentifier(std::string("photo-1"));
             catalog->upsertMentorix(record);
             // The avatar appears some time after the record is stored, so the step waits for the
             // flag to change and then for the loop to settle, which keeps a surplus announcement
             // inside this step.
             ASSERT_TRUE(waitWhileNotifying([&] { return !button->isDisplayingDefaultIcon(); }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
             EXPECT_FALSE(flagWhenTold);
           },
           {LVMMentorixButtonIconKey}},
          {"the teacher deletes the photo", {},
           [&] {
             mentorix->updateImage(nullptr);
             // The flag was sampled as false in the previous step, so finding it true here, with
             // no loop run in between, shows that the observer was called during the update.
             EXPECT_TRUE(flagWhenTold);
           },
           {LVMMentorixButtonIconKey}},
          {"the symbol is asked for again", {}, [&] { button->displayDefaultIcon(); }, {}},
      },
  });
  EXPECT_TRUE(button->isDisplayingDefaultIcon());
  // Writes the number of keys checked into the test report; it has no part in passing or failing.
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

}  // namespace
