// The catalog's archive, both ways, from its one field list
// (MXKCourseCatalogFields.h).
#include "MentorixKit/catalog/MXKCourseCatalog.h"

#include "MentorixKit/catalog/MXKCatalogCoding.h"
#include "MentorixKit/catalog/MXKCourseCatalogFields.h"
#include "MentorixKit/catalog/MXKCourse.h"

MXKCourseCatalog::MXKCourseCatalog(PFCoder& coder) : MXKCourseCatalog(PFUUID::UUID(), std::string()) {
  using namespace mxk_catalog_coding;
  PFDecodeFields(coder, *this);
  // Older archives say "managed" for the opposite of "modifiable", and may
  // have no prefix: it follows from the kind of catalog.
  if (auto managed = decodeFlag(coder, "managed")) modifiable_ = !*managed;
  if (!coder.decodeStringForKey("loggingPrefix"))
    loggingPrefix_ = modifiable_ ? MXKCourseAdHocLoggingPrefix : MXKCourseManagedLoggingPrefix;
}

void MXKCourseCatalog::encodeWithCoder(PFCoder& coder) const { PFEncodeFields(coder, *this); }
