/*
 * Checks the identity of detail rows and the make-up of a details section. A row is equal only to
 * itself, whatever it shows, and reports its selection to a delegate. A section lists its header
 * first and its rows after it, and makes an empty header when it is given none.
 */
#include <gtest/gtest.h>

#include <memory>
#include <unordered_set>
#include <vector>

#include "LessonaryViewModelKit/foundation/uikit/details/LVMDetailsSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/details/LVMStatusDetailViewModel.h"

namespace {

using Status = LVMStatusDetailViewModel;

// Each call builds a new row with its own icon, so two calls with one text give rows that look
// alike but are separate objects.
std::shared_ptr<Status> status(const char* text) {
  return std::make_shared<Status>(text, std::nullopt,
                                  std::make_shared<Status::SystemIcon>("wifi", Status::SystemIcon::IconPosition::leading),
                                  Status::Style::gray);
}

struct SelectionLog : LVMStatusDetailViewModelDelegate {
  std::vector<std::shared_ptr<Status>> selected;
  void statusDetailViewModelSelected(const std::shared_ptr<Status>& row) override { selected.push_back(row); }
};

TEST(LVMDetailsTest, RowsAreTheirIdentityWhateverTheyShow) {
  auto a = status("Connected"), b = status("Connected");
  EXPECT_FALSE(*a == *b);
  EXPECT_TRUE(*a == *a);
  EXPECT_NE(a->popoverSourceViewId(), b->popoverSourceViewId());
  // The popover source is the row's id in text form and can be parsed back into it.
  EXPECT_EQ(PFUUID::fromString(a->popoverSourceViewId()), a->id());
  const auto hash = a->hash();
  a->setSecondaryText("2 devices");
  a->systemIcon()->setIconPosition(Status::SystemIcon::IconPosition::trailing);
  // The hash must not follow the content: a row whose hash changed while it sat in a hashed
  // collection could no longer be found there.
  EXPECT_EQ(a->hash(), hash);

  auto log = std::make_shared<SelectionLog>();
  a->setDelegate(log);
  a->select();
  ASSERT_EQ(log->selected.size(), 1u);
  // The delegate receives the row object itself, not a copy.
  EXPECT_EQ(log->selected[0], a);
  log.reset();
  a->select();  // the delegate is gone: nothing
}

TEST(LVMDetailsTest, SectionsStartWithTheirHeader) {
  LVMDetailsSectionViewModel bare(nullptr, {});
  // Even a section without header or rows has one item, so code that lists the items can count on
  // index 0 being a header.
  ASSERT_EQ(bare.itemViewModels().size(), 1u);
  auto empty = std::dynamic_pointer_cast<LVMDetailSectionHeaderViewModel>(bare.itemViewModels()[0]);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());
  EXPECT_EQ(empty->title(), std::nullopt);
  EXPECT_EQ(empty->rightButtonIcon(), std::nullopt);
  empty->rightButtonTapped();  // no handler: nothing

  int tapped = 0;
  auto header = std::make_shared<LVMDetailSectionHeaderViewModel>(false, "Devices", "plus", "Add", [&] { ++tapped; });
  auto rows = std::vector<std::shared_ptr<LVMDetailViewModel>>{status("a"), status("b"), status("c")};
  LVMDetailsSectionViewModel section(header, rows);
  // One header and three rows: row n of the input sits at index n + 1.
  ASSERT_EQ(section.itemViewModels().size(), 4u);
  EXPECT_EQ(section.itemViewModels()[0], header);
  EXPECT_EQ(section.itemViewModels()[3], rows[2]);
  header->rightButtonTapped();
  EXPECT_EQ(tapped, 1);
  // Sections with different headers and rows differ, while a section equals itself.
  EXPECT_FALSE(section == bare);
  EXPECT_TRUE(section == section);
}

}  // namespace
