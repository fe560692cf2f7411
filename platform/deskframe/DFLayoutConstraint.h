#pragma once
// One linear relation between two views' attributes: first.attribute
// (=, >= or <=) second.attribute * multiplier + constant, or the constant
// alone without a second view. Active constraints are kept by their first
// view and applied by the toolkit's layout (DFView::layoutSubtreeIfNeeded):
// in order of activation, edges and centres in window coordinates; an
// equality sets the attribute, an inequality clamps it. Setting a leading
// or top edge or a centre moves the view; a trailing or bottom edge
// stretches a view whose opposite edge is also constrained, else moves it.

#include <memory>
#include <vector>

#include "platform/foundation/PFObject.h"

class DFView;

class DFLayoutConstraint : public PFObject {
 public:
  enum class Attribute { leading, trailing, top, bottom, width, height, centerX, centerY };
  enum class Relation { equal, greaterThanOrEqual, lessThanOrEqual };

  DFLayoutConstraint(const std::shared_ptr<DFView>& first, Attribute firstAttribute, Relation relation,
                     const std::shared_ptr<DFView>& second, Attribute secondAttribute, double multiplier,
                     double constant);

  static std::shared_ptr<DFLayoutConstraint> make(const std::shared_ptr<DFView>& first, Attribute firstAttribute,
                                                  Relation relation, const std::shared_ptr<DFView>& second,
                                                  Attribute secondAttribute, double multiplier = 1,
                                                  double constant = 0);
  // A fixed size or position: first.attribute relation constant.
  static std::shared_ptr<DFLayoutConstraint> constant(const std::shared_ptr<DFView>& first, Attribute attribute,
                                                      Relation relation, double constant);

  static void activateConstraints(const std::vector<std::shared_ptr<DFLayoutConstraint>>& constraints);
  static void deactivateConstraints(const std::vector<std::shared_ptr<DFLayoutConstraint>>& constraints);

  std::shared_ptr<DFView> firstItem() const { return first_.lock(); }
  std::shared_ptr<DFView> secondItem() const { return second_.lock(); }
  Attribute firstAttribute() const { return firstAttribute_; }
  Attribute secondAttribute() const { return secondAttribute_; }
  Relation relation() const { return relation_; }
  double multiplier() const { return multiplier_; }
  double constantValue() const { return constant_; }
  bool hasSecondItem() const { return hasSecond_; }
  bool isActive() const { return active_; }
  void setActive(bool active);

 private:
  std::weak_ptr<DFView> first_;
  std::weak_ptr<DFView> second_;
  Attribute firstAttribute_;
  Attribute secondAttribute_;
  Relation relation_;
  double multiplier_;
  double constant_;
  bool hasSecond_;
  bool active_ = false;
};

using DFConstraintRef = std::shared_ptr<DFLayoutConstraint>;
