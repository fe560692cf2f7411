#pragma once
// The count of a client session's running suppress-notifications requests,
// kept beside the session (no entry means 0; writing 0 removes the entry).
// While the count is above 0 broadcasts leave the session out. Main thread.

#include <memory>

class KXTTaskSession;

long mxk_countOfSuppressNotificationsOperations(const std::shared_ptr<KXTTaskSession>& session);
// A negative count is a programming error.
void mxk_setCountOfSuppressNotificationsOperations(const std::shared_ptr<KXTTaskSession>& session, long count);
bool mxk_isSuppressingNotifications(const std::shared_ptr<KXTTaskSession>& session);
