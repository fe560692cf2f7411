#pragma once
// The members every catalog request handler declares: the constructor from
// its request, the check of a request before the handler is made, and the
// run on the main thread.

#include <memory>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

#define MXK_CATALOG_TASK_OPERATION_BODY(Name)                                                                   \
 public:                                                                                                        \
  explicit Name(std::shared_ptr<KXTTaskRequest> request) : MXKMentorixTaskOperation(std::move(request)) {}      \
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error); \
                                                                                                                \
 protected:                                                                                                     \
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
