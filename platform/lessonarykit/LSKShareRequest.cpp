#include "platform/lessonarykit/LSKShareRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(LSKShareRequest, KXTTaskRequest);

namespace {
PFValue optionalValue(const auto& value) { return value ? PFValue(*value) : PFValue(); }

void fail(PFCoder& coder, const char* key) {
  coder.failWithError(PFError::errorWithDomain(
      PFCocoaErrorDomain, PFCoderReadCorruptError,
      {{PFLocalizedDescriptionKey, PFFormat("The value for key \u201c%@\u201d has the wrong shape.", key)}}));
}
}  // namespace

LSKShareRequest::LSKShareRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier");
  targetType_ = coder.decodeStringForKey("targetType");
  targetIdentifier_ = coder.decodeStringForKey("targetIdentifier");
  if (auto urls = coder.decodeArrayOfClasses({PFURLClassName}, "urls")) {
    urls_.emplace();
    for (const PFValue& member : *urls) {
      if (const PFURL* url = member.urlValue()) urls_->push_back(*url);
      else {
        fail(coder, "urls");
        return;
      }
    }
  }
  shareDescription_ = coder.decodeStringForKey("shareDescription");
  sourceBundleIdentifier_ = coder.decodeStringForKey("sourceBundleIdentifier");
  previewImageData_ = coder.decodeDataForKey("previewImageData");
  sandboxExtensions_ = coder.decodeDictionaryOfClasses({PFDataClassName}, "sandboxExtensions");
}

void LSKShareRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  coder.encodeValue(optionalValue(targetType_), "targetType");
  coder.encodeValue(optionalValue(targetIdentifier_), "targetIdentifier");
  coder.encodeValue(urls_ ? PFValue(PFValue::Array(urls_->begin(), urls_->end())) : PFValue(), "urls");
  coder.encodeValue(optionalValue(shareDescription_), "shareDescription");
  coder.encodeValue(optionalValue(sourceBundleIdentifier_), "sourceBundleIdentifier");
  coder.encodeValue(optionalValue(previewImageData_), "previewImageData");
  coder.encodeValue(optionalValue(sandboxExtensions_), "sandboxExtensions");
}
