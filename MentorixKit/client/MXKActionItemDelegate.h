#pragma once
// Told when the teacher picks an action item.

#include <memory>

class MXKActionItem;

class MXKActionItemDelegate {
 public:
  virtual ~MXKActionItemDelegate() = default;
  virtual void actionItemDidSelect(const std::shared_ptr<MXKActionItem>& item) = 0;
};
