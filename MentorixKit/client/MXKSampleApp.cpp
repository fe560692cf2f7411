/*
 * Makes the sample apps and finds their screenshots by a name built from app name and index. The
 * factories go through one helper that keeps the index within the variants an app has.
 */
#include "MentorixKit/client/MXKSampleApp.h"

#include <algorithm>

#include "MentorixKit/core/graphics/MXKImages.h"
#include "platform/foundation/PFFormat.h"

MXKSampleApp::MXKSampleApp(std::string appName, std::uint64_t screenshotIndex)
    : appName_(std::move(appName)), screenshotIndex_(screenshotIndex) {}

namespace {
// An index out of range is pulled to the nearest end instead of failing: for the browser, with 5
// variants, 0 becomes 1 and 9 becomes 5.
std::shared_ptr<MXKSampleApp> sampleAppVariant(const char* name, std::uint64_t index, std::uint64_t variants) {
  return std::make_shared<MXKSampleApp>(name, std::clamp<std::uint64_t>(index, 1, variants));
}
}  // namespace

std::shared_ptr<MXKSampleApp> MXKSampleApp::browserWithScreenshotIndex(std::uint64_t index) {
  return sampleAppVariant(kBrowserName, index, 5);
}
std::shared_ptr<MXKSampleApp> MXKSampleApp::readerWithScreenshotIndex(std::uint64_t index) {
  return sampleAppVariant(kReaderName, index, 3);
}
std::shared_ptr<MXKSampleApp> MXKSampleApp::notes() { return sampleAppVariant(kNotesName, 1, 1); }
std::shared_ptr<MXKSampleApp> MXKSampleApp::wordProcessorWithScreenshotIndex(std::uint64_t index) {
  return sampleAppVariant(kWordProcessorName, index, 3);
}
std::shared_ptr<MXKSampleApp> MXKSampleApp::presentation() { return sampleAppVariant(kPresentationName, 1, 1); }
std::shared_ptr<MXKSampleApp> MXKSampleApp::spreadsheet() { return sampleAppVariant(kSpreadsheetName, 1, 1); }

// Browser variant 3 gives "Brovia-3", and its mini form "Brovia-3-Mini".
std::string MXKSampleApp::screenshotAssetName() const { return PFFormat("%@-%lu", appName_, screenshotIndex_); }
std::string MXKSampleApp::miniScreenshotAssetName() const { return screenshotAssetName() + "-Mini"; }

std::shared_ptr<MXKImage> MXKSampleApp::screenshotWithPreferredSize(PFSize preferredSize) const {
  // A missing mini image is no failure: control falls through to the full-size one. A width of
  // exactly 200 goes straight there.
  if (preferredSize.width < 200)
    if (auto mini = MXKImages::mentorixKitImageNamed(miniScreenshotAssetName())) return mini;
  return MXKImages::mentorixKitImageNamed(screenshotAssetName());
}
