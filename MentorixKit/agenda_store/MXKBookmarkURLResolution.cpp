/*
 * Passes a bookmark's URL and staleness on together; a failure that brings no error becomes the
 * file-not-found error.
 */
#include "MentorixKit/agenda_store/MXKBookmarkURLResolution.h"

#include "MentorixKit/core/errors/MXKError.h"

PFResult<std::pair<PFURL, bool>> mxk_resolveBookmarkURL(const MXKBookmarkURL& bookmark) {
  bool isStale = false;
  PFErrorRef error;
  auto url = bookmark.URLWithIsStale(&isStale, &error);
  if (!url) return error ? error : MXKError(MXKErrorCodeFileNotFound);
  return std::make_pair(*url, isStale);
}
