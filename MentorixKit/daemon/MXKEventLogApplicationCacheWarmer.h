#pragma once
// What the class session's event-log fetcher calls after storing a log: the
// shared installed-application cache fetches the apps the log names from
// that device (a degenerate source, so only apps without a record are
// fetched), through a daemon proxy to this process made on first use.

#include "MentorixKit/classsession/MXKEventLogFetcher.h"

MXKEventLogFetcher::ApplicationCacheWarmer mxk_eventLogApplicationCacheWarmer();
