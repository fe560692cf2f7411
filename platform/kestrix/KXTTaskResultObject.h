#pragma once
// The secure-coded base of every task result.

#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"

class KXTTaskResultObject : public PFObject {
 public:
  KXTTaskResultObject() = default;
  explicit KXTTaskResultObject(PFCoder&) {}
  bool supportsSecureCoding() const override { return true; }
  // Out of line: it anchors the class (and its registration) in the library.
  void encodeWithCoder(PFCoder& coder) const override;

  // A result handed to many requests unchanged (an answer kept until what
  // it was made from changes) is archived once: the first session to send
  // it keeps its archive here and every later one sends those bytes. Off by
  // default; an owner that turns it on must not change the result after.
  // A client whose request asks for it (`KXTTaskRequest::keepsResultArchive`)
  // also keeps here the archive a result arrived in, without turning it on.
  void setKeepsArchive(bool keeps) { keepsArchive_ = keeps; }
  bool keepsArchive() const { return keepsArchive_; }
  std::shared_ptr<const PFData> keptArchive() const;
  void keepArchive(std::shared_ptr<const PFData> archive) const;

 private:
  bool keepsArchive_ = false;
  mutable std::mutex keptMutex_;
  mutable std::shared_ptr<const PFData> keptArchive_;
};
