#pragma once
// Reads a directory search to its end: asks the iterator for one page after
// another, strictly in turn, until an empty page (all users so far) or an
// error (no users). Main thread; the walk keeps the iterator alive until it
// calls back, once.

#include <functional>
#include <memory>
#include <vector>

#include "MentorixKit/catalog/MXKUserDirectoryIterator.h"
#include "platform/foundation/PFError.h"

class MXKStudent;

using MXKDirectoryPageWalkCompletion =
    std::function<void(std::vector<std::shared_ptr<MXKStudent>> users, PFErrorRef error)>;

void mxk_fetchAllUsersFromDirectoryIterator(const MXKUserDirectoryIteratorRef& iterator,
                                            MXKDirectoryPageWalkCompletion completion);
