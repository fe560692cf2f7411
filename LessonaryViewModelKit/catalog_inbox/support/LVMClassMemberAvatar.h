#pragma once
// A class member's avatar at one size from the process's avatar cache, as
// the inbox's rows and the class summary show it: the member's photo (a file
// read off the main thread), else a monogram on the student's colour.

#include <functional>
#include <memory>

#include "platform/foundation/PFGeometry.h"

class MXKClassMember;
class MXKImage;

// The completion runs on the main thread once the picture is there (not
// when the cache gives none). A zero size is a programming error.
void lvm_requestClassMemberAvatar(const std::shared_ptr<MXKClassMember>& member, PFSize size,
                                  std::function<void(const std::shared_ptr<MXKImage>& image)> completion);
