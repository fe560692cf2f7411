/*
 * Holds what a device needs for one download as plain data, filled through setters and coded
 * through the field list. Nothing here starts a download or checks that the members fit together.
 */
#pragma once
// Asks a student device to download files the teacher hosts (the
// resources published by the teacher's file server) and, when asked, to
// open them once they are downloaded.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/lessonarykit/resources/LSKResource.h"

class LSKDownloadResourcesRequest : public KXTTaskRequest {
 public:
  using Resources = std::optional<std::vector<std::shared_ptr<LSKResource>>>;

  // A fresh request has no resources and leaves openAfterDownloadCompletes off, so opening has to
  // be asked for.
  LSKDownloadResourcesRequest() = default;
  PF_CODED_FIELDS(LSKDownloadResourcesRequest)

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  void setCourseIdentifier(FWFControlGroupIdentifierRef identifier) { courseIdentifier_ = std::move(identifier); }
  // Copying this list copies the shared pointers, not the resources: a change made to an
  // LSKResource through the copy shows in the request too.
  const Resources& resources() const { return resources_; }
  // Replaces the whole list; there is no way here to add a single resource to the one already
  // held.
  void setResources(Resources resources) { resources_ = std::move(resources); }
  const std::optional<std::string>& resourcesDescription() const { return resourcesDescription_; }
  void setResourcesDescription(std::optional<std::string> text) { resourcesDescription_ = std::move(text); }
  const std::optional<PFData>& previewImageData() const { return previewImageData_; }
  // Moved in, so a caller that passes its image data with std::move avoids a copy; std::nullopt
  // takes the preview away.
  void setPreviewImageData(std::optional<PFData> data) { previewImageData_ = std::move(data); }
  bool openAfterDownloadCompletes() const { return openAfterDownloadCompletes_; }
  void setOpenAfterDownloadCompletes(bool open) { openAfterDownloadCompletes_ = open; }
  const std::optional<std::string>& sourceBundleIdentifier() const { return sourceBundleIdentifier_; }
  void setSourceBundleIdentifier(std::optional<std::string> identifier) {
    sourceBundleIdentifier_ = std::move(identifier);
  }

  std::string description() const override;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  // May be absent, empty or filled, and the element type also allows null pointers.
  Resources resources_;
  std::optional<std::string> resourcesDescription_;
  std::optional<PFData> previewImageData_;
  bool openAfterDownloadCompletes_ = false;
  std::optional<std::string> sourceBundleIdentifier_;
};
