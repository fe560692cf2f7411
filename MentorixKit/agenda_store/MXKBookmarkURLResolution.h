#pragma once
// Turning an agenda bookmark into a URL for the agenda-asset code: the URL
// with whether the bookmark is stale (it still resolves but should be made
// afresh), or the resolution's error.

#include <utility>

#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "platform/foundation/PFResult.h"

PFResult<std::pair<PFURL, bool>> mxk_resolveBookmarkURL(const MXKBookmarkURL& bookmark);
