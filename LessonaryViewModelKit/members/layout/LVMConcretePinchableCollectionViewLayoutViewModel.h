#pragma once
// The flow layout of the member grid in screens mode: a whole number of
// equally wide columns fills the width, items keep the aspect ratio of the
// smallest item and stay between it and the largest that fits the view,
// and zoom steps move by one column. Pinches scale from the item size the
// gesture began with; the zoom level (100 the smallest item) is kept when
// the view's size changes. The view is the delegate that animates layout
// changes. Main thread.

#include <cstdint>
#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/members/layout/LVMCollectionViewLayoutConstraints.h"
#include "LessonaryViewModelKit/members/layout/LVMPinchEvent.h"
#include "platform/foundation/PFObject.h"

class MXKCollectionView;
class MXKCollectionViewFlowLayout;
class LVMPinchableCollectionViewLayoutViewModel;

class LVMPinchableCollectionViewLayoutViewModelDelegate {
 public:
  virtual ~LVMPinchableCollectionViewLayoutViewModelDelegate() = default;
  // A zoom step or a pinch ended.
  virtual void pinchableCollectionViewLayoutViewModelDidFinishZooming(LVMPinchableCollectionViewLayoutViewModel&) = 0;
  virtual void pinchableCollectionViewLayoutViewModelWantsAnimatedTransitionToNewLayout(
      LVMPinchableCollectionViewLayoutViewModel&, const std::shared_ptr<MXKCollectionViewFlowLayout>& layout) = 0;
  virtual void pinchableCollectionViewLayoutViewModelWantsAnimatedTransition(
      LVMPinchableCollectionViewLayoutViewModel&) = 0;
};

class LVMPinchableCollectionViewLayoutViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMPinchableCollectionViewLayoutViewModel() = default;
  virtual void resetLayout() = 0;
  virtual void updateLayout() = 0;
  virtual void zoomWithPinchEvent(const LVMPinchEvent& event) = 0;
  virtual void zoomIn() = 0;
  virtual void zoomOut() = 0;
  virtual std::int64_t zoomLevel() const = 0;
  virtual void setZoomLevel(std::int64_t level) = 0;
  virtual const std::shared_ptr<MXKCollectionViewFlowLayout>& layout() const = 0;
  virtual std::shared_ptr<LVMPinchableCollectionViewLayoutViewModelDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<LVMPinchableCollectionViewLayoutViewModelDelegate> delegate) = 0;
  virtual bool createsNewLayoutForAnimatedTransition() const = 0;
  virtual void setCreatesNewLayoutForAnimatedTransition(bool value) = 0;
};

class LVMConcretePinchableCollectionViewLayoutViewModel : public PFObject,
                                                          public LVMPinchableCollectionViewLayoutViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  LVMConcretePinchableCollectionViewLayoutViewModel(std::shared_ptr<MXKCollectionView> collectionView,
                                                    LVMCollectionViewLayoutConstraints constraints);

  void resetLayout() override;
  void updateLayout() override;
  void zoomWithPinchEvent(const LVMPinchEvent& event) override;
  void zoomIn() override;
  void zoomOut() override;
  std::int64_t zoomLevel() const override;
  void setZoomLevel(std::int64_t level) override;
  const std::shared_ptr<MXKCollectionViewFlowLayout>& layout() const override { return layout_; }
  std::shared_ptr<LVMPinchableCollectionViewLayoutViewModelDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMPinchableCollectionViewLayoutViewModelDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  bool createsNewLayoutForAnimatedTransition() const override { return createsNewLayout_; }
  void setCreatesNewLayoutForAnimatedTransition(bool value) override { createsNewLayout_ = value; }

  const std::shared_ptr<MXKCollectionView>& collectionView() const { return collectionView_; }
  const LVMCollectionViewLayoutConstraints& layoutConstraints() const { return constraints_; }
  std::int64_t numColumns() const { return numColumns_; }
  std::int64_t preferredZoomLevel() const { return preferredZoomLevel_; }

  double contentViewWidth() const;
  double contentViewHeight() const;
  PFSize maxItemSize() const;
  void zoomWithScaleAnimated(double scale, bool animated);
  static double scaleForZoomLevel(std::int64_t level) { return static_cast<double>(level) / 100.0; }
  std::int64_t numberOfColumnsForItemSize(PFSize size) const;
  // Scaled, then held between the smallest and the largest item.
  PFSize itemSizeScaledBy(PFSize size, double scale) const;
  double scaleToApplyForTargetNumberOfColumns(std::int64_t columns) const;
  std::shared_ptr<MXKCollectionViewFlowLayout> makeCollectionViewLayout() const;
  void updateLayoutWithItemSizeAnimated(PFSize size, bool animated);
  void updateLayoutWithItemSize(MXKCollectionViewFlowLayout& layout, PFSize size) const;

 private:
  void zoomToColumns(std::int64_t columns);

  bool createsNewLayout_ = false;
  std::weak_ptr<LVMPinchableCollectionViewLayoutViewModelDelegate> delegate_;
  std::shared_ptr<MXKCollectionViewFlowLayout> layout_;
  std::shared_ptr<MXKCollectionView> collectionView_;
  LVMCollectionViewLayoutConstraints constraints_;
  std::int64_t numColumns_ = 0;
  std::int64_t preferredZoomLevel_ = 100;
  PFSize itemSizeAtPinchBegin_;
};
