/*
 * Builds the pointer to a sample package from its URL alone: the names come from the last path
 * component, the date is computed from the current time, and a bookmark is made for access. The
 * descriptor is complete before the pointer is constructed, so a failed bookmark yields an error
 * and no pointer.
 */
#include "MentorixKit/agenda_store/MXKAgendaSampleDataFilePointer.h"

#include <ctime>

#include "MentorixKit/agenda_store/MXKAgendaFileNameAdditions.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"

PFDate MXKAgendaSampleDataFilePointer::sampleModificationDateForNow(PFDate now) {
  const std::time_t seconds = static_cast<std::time_t>(now.timeIntervalSince1970());
  std::tm local{};
  PF_ASSERT(::localtime_r(&seconds, &local), "Unable to make the sample agendas' modification date");
  // On the first of a month this gives day 0, which mktime turns into the last day of the month
  // before: 1 March becomes 28 or 29 February.
  local.tm_mday -= 1;
  local.tm_hour = 9;
  local.tm_min = 41;
  local.tm_sec = 0;
  // The local rules decide whether summer time applies on that day.
  local.tm_isdst = -1;
  const std::time_t yesterday = ::mktime(&local);
  PF_ASSERT(yesterday != static_cast<std::time_t>(-1), "Unable to make the sample agendas' modification date");
  return PFDate::dateWithTimeIntervalSince1970(static_cast<double>(yesterday));
}

PFResult<std::shared_ptr<MXKAgendaSampleDataFilePointer>> MXKAgendaSampleDataFilePointer::initWithURL(const PFURL& url) {
  const std::string fileName = url.lastPathComponent();
  PFErrorRef error;
  auto bookmark = MXKBookmarkURL::initWithURL(url, &error);
  // The fallback covers a bookmark that fails without giving an error.
  if (!bookmark) return error ? error : MXKError(MXKErrorCodeFileMissingResources);
  auto descriptor = std::make_shared<MXKAgendaDescriptor>(
      fileName, mxk_deletingPathExtension(fileName), MXKAgendaLocationKindLocal, MXKAgendaDownloadStatusDownloaded,
      sampleModificationDateForNow(PFDate::now()), 1.0, std::move(bookmark), false);
  return std::make_shared<MXKAgendaSampleDataFilePointer>(url, std::move(descriptor));
}
