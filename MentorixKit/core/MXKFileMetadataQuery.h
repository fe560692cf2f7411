#pragma once
// A live metadata search: resumed, it delivers its current results to the
// handler on the main thread after the first gathering and after each change.

#include <functional>
#include <memory>
#include <vector>

class MXKFileMetadata;

class MXKFileMetadataQuery {
 public:
  using Handler = std::function<void(const std::vector<std::shared_ptr<MXKFileMetadata>>& results)>;
  virtual ~MXKFileMetadataQuery() = default;
  virtual void resume() = 0;
  virtual void suspend() = 0;
  virtual bool isResumed() const = 0;
  virtual Handler handler() const = 0;
  virtual void setHandler(Handler handler) = 0;
};
