#pragma once
// Makes sure the group picture a share target shows for a set of students
// is, or soon will be, in the group-image cache: the faces of the first
// three (in the class's order) are asked of the avatar cache, composed off
// the main thread and stored. One picture is made at a time per
// descriptor. A picture whose faces do not all arrive within kTimeout ends
// with an error (ETIMEDOUT) and may be asked for again; late faces are
// dropped. The group-image cache is the process's shared one (or a test's)
// and outlives the manager. Main thread.

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "LessonaryViewModelKit/foundation/avatars/LVMFaceholeProperties.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"

class LVMFaceholeImageCache;
class MXKClassMember;
class MXKFileBackedGroupImageCache;
class MXKGroupImageDescriptor;
class MXKImage;

class LVMShareTargetImageFaultManager : public PFObject {
 public:
  static constexpr double kTimeout = 30.0;
  using ImageRef = std::shared_ptr<MXKImage>;
  // Composes the faces, in order, into one group picture (runs on a
  // background thread).
  using Composer = std::function<ImageRef(const std::vector<ImageRef>& faces)>;
  // Called once per fault: with no error when there was nothing to do or the
  // picture was stored, else with the reason it was not.
  using Completion = std::function<void(const PFErrorRef& error)>;

  LVMShareTargetImageFaultManager(MXKFileBackedGroupImageCache& groupImageCache,
                                  std::shared_ptr<LVMFaceholeImageCache> faceholeImageCache, Composer composer);

  // One student's face: the photo given, the student's identifier (else the
  // photo URL's text), colour and monogram, MXKShareTargetImageSize.
  static LVMFaceholePropertiesRef shareTargetPropertiesForClassMemberImage(const MXKClassMember& member,
                                                                           const ImageRef& photo);

  void faultShareTargetGroupImageForClassMembers(const std::vector<std::shared_ptr<MXKClassMember>>& members,
                                                 Completion completion = nullptr);

  std::size_t inProgressGenerationCount() const { return inProgress_.size(); }

 private:
  struct Fault;
  void faceDidArrive(const std::shared_ptr<Fault>& fault, std::size_t index, const ImageRef& image);
  void end(const std::shared_ptr<Fault>& fault, const PFErrorRef& error);

  MXKFileBackedGroupImageCache& groupImageCache_;
  std::shared_ptr<LVMFaceholeImageCache> faceholeImageCache_;
  Composer composer_;
  // By the descriptor's text form, which fixes its equality.
  std::unordered_map<std::string, std::shared_ptr<Fault>> inProgress_;
};
