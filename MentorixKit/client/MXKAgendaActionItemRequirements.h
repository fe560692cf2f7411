#pragma once
// What an agenda action needs to become a teacher action in an open class:
// the performer that makes one remote operation per request (the app's
// daemon proxy), the open class's request performer (for sharing), the
// class, the members the action is aimed at (its target group already
// resolved) and the teacher's name for the label of a lock. Read-only.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKRequestPerformingProtocol.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKAgendaActionItemRequirements {
 public:
  MXKAgendaActionItemRequirements(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                  std::shared_ptr<MXKRequestPerformingProtocol> mxkRequestPerformer,
                                  FWFControlGroupIdentifierRef courseIdentifier,
                                  std::vector<MXKClassMemberRef> classMembers, std::string mentorixName)
      : requestPerformer_(std::move(requestPerformer)),
        mxkRequestPerformer_(std::move(mxkRequestPerformer)),
        courseIdentifier_(std::move(courseIdentifier)),
        classMembers_(std::move(classMembers)),
        mentorixName_(std::move(mentorixName)) {}

  const std::shared_ptr<LSKRequestPerformingProtocol>& requestPerformer() const { return requestPerformer_; }
  const std::shared_ptr<MXKRequestPerformingProtocol>& mxkRequestPerformer() const { return mxkRequestPerformer_; }
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const std::vector<MXKClassMemberRef>& classMembers() const { return classMembers_; }
  const std::string& mentorixName() const { return mentorixName_; }

 private:
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<MXKRequestPerformingProtocol> mxkRequestPerformer_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::vector<MXKClassMemberRef> classMembers_;
  std::string mentorixName_;
};
