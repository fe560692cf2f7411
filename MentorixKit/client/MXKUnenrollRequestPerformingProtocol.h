/*
 * An interface for three actions on a list of class members, each answered with the operation that
 * stands for it.
 */
#pragma once
// The requests that take members out of a class or keep them in it.

#include <memory>
#include <vector>

#include "MentorixKit/client/MXKClassMember.h"

class KXTBatchRemoteTaskOperation;
class KXTRemoteTaskOperation;

class MXKUnenrollRequestPerformingProtocol {
 public:
  virtual ~MXKUnenrollRequestPerformingProtocol() = default;
  // One operation stands for the whole list, whereas the two calls below return a batch, whose
  // operations can be examined one by one.
  virtual std::shared_ptr<KXTRemoteTaskOperation> operationToDeleteClassMembers(
      const std::vector<MXKClassMemberRef>& members) = 0;
  virtual std::shared_ptr<KXTBatchRemoteTaskOperation> operationToLeaveControlGroupForClassMembers(
      const std::vector<MXKClassMemberRef>& members) = 0;
  virtual std::shared_ptr<KXTBatchRemoteTaskOperation> operationToDenyUnenrollRequestForClassMembers(
      const std::vector<MXKClassMemberRef>& members) = 0;
};
