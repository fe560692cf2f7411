#pragma once
// Request class name to the operation class that serves it: the daemon's
// table. Each module that serves requests lists its own rows
// (`mxk_register…RequestRows` in the module's `…RequestRows` file); the
// daemon builds the table at start-up by calling those, lowest module
// first, so no module needs anything installed by a module above it.

#include <map>
#include <string>

#include "platform/kestrix/KXTTaskOperation.h"

class MXKRequestTable {
 public:
  using Rows = std::map<std::string, KXTTaskOperationClass>;

  // A request class named twice is a programming error.
  void add(const std::string& requestClassName, KXTTaskOperationClass operationClass);
  // `Operation` declares `static bool validateRequest(request, error)` and a
  // constructor taking the request.
  template <class Operation>
  void add(const std::string& requestClassName) {
    add(requestClassName, KXTTaskOperationClass::of<Operation>());
  }

  // None for a request class no module serves.
  const KXTTaskOperationClass* operationClassForRequestClassName(const std::string& requestClassName) const;
  const Rows& rows() const { return rows_; }

 private:
  Rows rows_;
};
