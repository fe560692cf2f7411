#pragma once
// One app as a demonstration device shows it: its name and which of its
// numbered screenshots the device has. Part of the built-in demonstration
// data, which the sample-data preference selects (never in this system).

#include <cstdint>
#include <memory>
#include <string>

#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFObject.h"

class MXKSampleApp : public PFObject {
 public:
  MXKSampleApp(std::string appName, std::uint64_t screenshotIndex);

  // The six sample apps and their screenshot variants.
  static constexpr const char* kBrowserName = "Brovia";
  static constexpr const char* kReaderName = "Pagebook";
  static constexpr const char* kNotesName = "Notepad";
  static constexpr const char* kWordProcessorName = "Wordsmith";
  static constexpr const char* kPresentationName = "Slideshow";
  static constexpr const char* kSpreadsheetName = "Tally";
  static std::shared_ptr<MXKSampleApp> browserWithScreenshotIndex(std::uint64_t index);  // 1 to 5
  static std::shared_ptr<MXKSampleApp> readerWithScreenshotIndex(std::uint64_t index);   // 1 to 3
  static std::shared_ptr<MXKSampleApp> notes();
  static std::shared_ptr<MXKSampleApp> wordProcessorWithScreenshotIndex(std::uint64_t index);  // 1 to 3
  static std::shared_ptr<MXKSampleApp> presentation();
  static std::shared_ptr<MXKSampleApp> spreadsheet();

  const std::string& appName() const { return appName_; }
  std::uint64_t screenshotIndex() const { return screenshotIndex_; }
  // "<name>-<index>", and that followed by "-Mini".
  std::string screenshotAssetName() const;
  std::string miniScreenshotAssetName() const;
  // Below 200 points wide the mini asset when the library has it, else the full one.
  std::shared_ptr<MXKImage> screenshotWithPreferredSize(PFSize preferredSize) const;

 private:
  std::string appName_;
  std::uint64_t screenshotIndex_;
};
