/*
 * Stores the rows in an ordered map and answers lookups with a pointer into it.
 */
#include "MentorixKit/protocol/MXKRequestTable.h"

#include "platform/foundation/PFAssert.h"

void MXKRequestTable::add(const std::string& requestClassName, KXTTaskOperationClass operationClass) {
  const bool inserted = rows_.emplace(requestClassName, std::move(operationClass)).second;
  PF_ASSERT(inserted, "Request class %@ appears twice in the request table", requestClassName);
}

const KXTTaskOperationClass* MXKRequestTable::operationClassForRequestClassName(
    const std::string& requestClassName) const {
  // std::map leaves its elements in place when rows are added, so the pointer outlasts later add()
  // calls.
  auto row = rows_.find(requestClassName);
  return row == rows_.end() ? nullptr : &row->second;
}
