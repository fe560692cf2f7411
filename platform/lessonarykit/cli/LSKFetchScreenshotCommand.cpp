/*
 * Turns the arguments into a screenshot request and, once a device has answered, writes its
 * picture to a file. requestWithArguments settles folder_ and must run before a finish is handled,
 * since pathForDeviceName builds each path from it. The folder is the same for the devices of one
 * run, and the device's name makes the file name.
 */
#include "platform/lessonarykit/cli/LSKFetchScreenshotCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKDataAdditions.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotRequest.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotResultObject.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LSKFetchScreenshotCommand, LSKDeviceCommand);

namespace {
// The working folder, so that the path printed says where the file is.
std::string lsk_screenshotAbsoluteFolder(const std::string& folder) {
  // An absolute folder is kept, and so is a relative one when the working folder can't be read.
  // From /tmp, "." gives /tmp and "shots" gives /tmp/shots.
  if (!folder.empty() && folder.front() == '/') return folder;
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return folder;
  return folder == "." ? std::string(buffer) : PFPathByAppendingComponent(buffer, folder);
}
}  // namespace

std::shared_ptr<KXTTaskRequest> LSKFetchScreenshotCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  auto remaining = arguments;
  double side = kDefaultMaximumSide;
  // The flag is looked for first because lsk_pluckArgumentWithFlag returns nothing both for an
  // absent flag and for one without a value.
  if (std::find(remaining.begin(), remaining.end(), "-o") != remaining.end()) {
    auto folder = lsk_pluckArgumentWithFlag(remaining, "-o");
    if (!folder || folder->empty()) return refuseArguments("missing the folder after -o");
    folder_ = *folder;
  }
  if (std::find(remaining.begin(), remaining.end(), "-s") != remaining.end()) {
    auto text = lsk_pluckArgumentWithFlag(remaining, "-s");
    if (!text) return refuseArguments("missing the size after -s");
    char* end = nullptr;
    // strtol sets errno only on failure, so a value left from an earlier call would refuse a good
    // size.
    errno = 0;
    const long value = std::strtol(text->c_str(), &end, 10);
    // strtol stops at the first character it can't use, so end must reach the end of the text:
    // "12x" and "1.5" are refused, as are 0 and 4097. Overflow shows in errno.
    if (text->empty() || errno != 0 || end != text->c_str() + text->size() || value < 1 ||
        value > static_cast<long>(kLargestMaximumSide))
      return refuseArguments("'" + *text + "' is not a size from 1 to 4096");
    side = static_cast<double>(value);
  }
  if (!remaining.empty()) return refuseArguments("unexpected argument '" + remaining.front() + "'");
  if (folder_.empty()) folder_ = ".";
  folder_ = lsk_screenshotAbsoluteFolder(folder_);
  // The folder has to exist already, and this is settled before a request is made.
  bool isDirectory = false;
  if (!PFFileManager::defaultManager().fileExistsAtPath(folder_, &isDirectory) || !isDirectory)
    return refuseArguments("'" + folder_ + "' is not a folder");
  auto request = std::make_shared<LSKFetchScreenshotRequest>();
  request->setMaxWidth(side);
  request->setMaxHeight(side);
  return request;
}

std::string LSKFetchScreenshotCommand::pathForDeviceName(const std::string& deviceName) const {
  return PFPathByAppendingComponent(folder_, PFSanitizedPathComponent(deviceName) + ".png");
}

void LSKFetchScreenshotCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<LSKFetchScreenshotResultObject>(operation);
  if (!result) return;
  // An answer without picture data counts as a screen that is off, not as a failure: the exit
  // status is left alone.
  if (!result->screenshotData() || result->screenshotData()->empty()) {
    LSKToolLog("No picture: the device's screen is off");
    return;
  }
  const auto& data = *result->screenshotData();
  // Tested before writing, so data of another kind does not replace a picture already in the
  // folder.
  if (!lsk_isPNGData(data)) {
    LSKToolLogError("Error: The device's picture is not a PNG image.");
    setExitStatus(1);
    return;
  }
  const auto path = pathForDeviceName(deviceNameForOperation(*operation));
  PFErrorRef error;
  if (!PFFileManager::defaultManager().writeDataAtomically(data, path, 0644, &error)) return reportError(error);
  LSKToolLog("Saved %@", path);
}
