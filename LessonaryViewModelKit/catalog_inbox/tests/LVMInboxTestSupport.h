#pragma once
// What the inbox and summary tests share: a request performer that passes
// requests on to the daemon proxy and records their classes (and can make
// the daemon refuse a class, by sending that request without its required
// field), class members the test sets itself, and links made here.

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkRequests.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKClassMemberProviding.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFObservable.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

namespace lvm_inbox_test {

class RecordingPerformer : public LSKRequestPerformingProtocol {
 public:
  explicit RecordingPerformer(std::shared_ptr<LSKRequestPerformingProtocol> target) : target_(std::move(target)) {}
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    const std::string name = request->className();
    sent.push_back(request);
    if (!refused.count(name)) return target_->operationForRequest(request);
    // The same class without its required field: the daemon refuses it.
    std::shared_ptr<KXTTaskRequest> broken;
    if (name == "MXKUpdateSharedLinksRequest") broken = std::make_shared<MXKUpdateSharedLinksRequest>();
    if (name == "MXKTrashSharedLinksRequest") broken = std::make_shared<MXKTrashSharedLinksRequest>();
    if (name == "MXKDeleteSharedLinksRequest") broken = std::make_shared<MXKDeleteSharedLinksRequest>();
    if (name == "MXKOpenSharedLinkRequest") broken = std::make_shared<MXKOpenSharedLinkRequest>();
    return target_->operationForRequest(broken ? broken : request);
  }
  std::size_t count(const std::string& className) const {
    return std::count_if(sent.begin(), sent.end(), [&](const auto& r) { return r->className() == className; });
  }
  template <class Request>
  std::vector<std::shared_ptr<Request>> sentOf() const {
    std::vector<std::shared_ptr<Request>> out;
    for (const auto& request : sent)
      if (auto typed = std::dynamic_pointer_cast<Request>(request)) out.push_back(typed);
    return out;
  }

  std::vector<std::shared_ptr<KXTTaskRequest>> sent;
  std::set<std::string> refused;

 private:
  std::shared_ptr<LSKRequestPerformingProtocol> target_;
};

class TestMembers : public PFObject, public PFObservable, public MXKClassMemberProviding {
 public:
  std::vector<MXKClassMemberRef> classMembers() const override { return members_; }
  void setClassMembers(std::vector<MXKClassMemberRef> members) { setValueAnnouncing("classMembers", members_, std::move(members)); }

 private:
  std::vector<MXKClassMemberRef> members_;
};

// A member of a student the test names, without a device.
inline MXKClassMemberRef memberOfStudent(const std::string& student, const std::string& fullName) {
  auto member = MXKClassMember::initWithStudentIdentifier(student);
  MXKStudent record(student);
  record.setDisplayName(fullName);
  record.setGivenName(fullName);
  member->updateWithStudent(record);
  return member;
}

// A one-pixel PNG as the daemon keeps a preview, written at `path`.
inline bool writeOnePixelPreview(const std::string& path) {
  static const unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                                      0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                                      0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
                                      0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return PFFileManager::defaultManager().writeDataAtomically(PFData(std::begin(png), std::end(png)), path);
}

}  // namespace lvm_inbox_test
