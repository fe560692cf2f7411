#pragma once
// The row of one application record; its two images are made on first read
// from the record's bitmaps and then kept. Main thread.

#include <memory>

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMApplicationViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"

class LVMConcreteApplicationViewModel : public LVMApplicationViewModel,
                                        public std::enable_shared_from_this<LVMConcreteApplicationViewModel> {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMConcreteApplicationViewModel(std::shared_ptr<MXKApplication> application);

  const std::shared_ptr<MXKApplication>& backingApplication() const { return application_; }
  std::shared_ptr<MXKApplication> application() const override { return application_; }
  std::string bundleIdentifier() const override;
  std::string name() const override;
  std::string title() const override { return name(); }
  std::optional<PFURL> url() const override { return std::nullopt; }
  // "Open %@ on this Deskon" on a Varnix computer, else "Open %@ on this Slatex".
  std::string formatString() const override;
  std::shared_ptr<MXKImage> icon() override;
  std::shared_ptr<MXKImage> badgeIcon() override;
  bool isWebClip() const override;
  std::uint64_t platform() const override;
  bool iconRequiresBorder() const override;

  bool containsIdenticalBackingApplicationAsObject(const LVMApplicationViewModel& other) const;
  // The identical record, or (same class) equal images, identifiers, names
  // and flags; reading the images makes them.
  bool isEqualToRow(LVMApplicationViewModel& other) override;
  // isWebClip takes no part.
  std::size_t hash() override;

 private:
  std::shared_ptr<MXKApplication> application_;
  bool iconMade_ = false, badgeMade_ = false;
  std::shared_ptr<MXKImage> icon_, badgeIcon_;
};
