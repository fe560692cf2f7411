#pragma once
// A live metadata search: resumed, it delivers its current results to the
// handler on the main thread after the first gathering and after each change.

#include <functional>
#include <memory>
#include <vector>

#include "MentorixKit/core/observation/MXKResumable.h"
#include "MentorixKit/core/observation/MXKSuspendable.h"

class MXKFileMetadata;

class MXKFileMetadataQuery : public MXKResumable, public MXKSuspendable {
 public:
  using Handler = std::function<void(const std::vector<std::shared_ptr<MXKFileMetadata>>& results)>;
  virtual bool isResumed() const = 0;
  virtual Handler handler() const = 0;
  virtual void setHandler(Handler handler) = 0;
};
