#include "MentorixKit/agenda_store/MXKAgendaSampleDataFilePointer.h"

#include "MentorixKit/agenda_store/MXKAgendaLocalFilePointer.h"

PFResult<std::shared_ptr<MXKAgendaSampleDataFilePointer>> MXKAgendaSampleDataFilePointer::initWithURL(const PFURL& url) {
  auto descriptor = MXKAgendaLocalFilePointer::descriptorForURL(url, MXKAgendaLocationKindLocal, false);
  if (!descriptor.ok()) return descriptor.error();
  return std::make_shared<MXKAgendaSampleDataFilePointer>(url, std::move(descriptor).value());
}
