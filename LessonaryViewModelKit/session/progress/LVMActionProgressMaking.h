#pragma once
// How the class-session screen picks the progress sheet of an action that
// brings its own operation: each maker looks at the operation and returns
// its own sheet (the casting and password-reset sheets), or none to pass;
// an operation no maker takes gets the plain sheet.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/client/MXKClassMember.h"

class KXTOperation;
class LVMConcreteActionProgressViewModel;
class MXKCourse;
class MXKRequestPerformingProtocol;

struct LVMActionProgressRequest {
  std::string title;
  std::shared_ptr<KXTOperation> operation;
  bool canRetry = false;
  std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer;
  std::vector<MXKClassMemberRef> classMembers;
  std::shared_ptr<MXKCourse> course;
};

using LVMActionProgressMaker =
    std::function<std::shared_ptr<LVMConcreteActionProgressViewModel>(const LVMActionProgressRequest& request)>;
