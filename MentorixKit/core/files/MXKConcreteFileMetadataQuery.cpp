/*
 * Runs a live search over folders and hands its whole result list to one handler. The constructor
 * turns the criteria's scopes into folders and its predicate into the search filter. resume()
 * connects and starts the search, and its updates lead to publishResults(), which turns the found
 * items into attribute dictionaries wrapped as file metadata. Drive items get download attributes
 * on top of the plain file ones. An update that arrives while no handler is set is dropped.
 */
#include "MentorixKit/core/files/MXKConcreteFileMetadataQuery.h"

#include "MentorixKit/core/files/MXKConcreteFileMetadata.h"
#include "MentorixKit/core/files/MXKNimbraDrive.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFURLResources.h"

namespace {

// Skips a scope that is neither the documents scope nor an absolute path, and the documents scope
// too when the drive has no account. The constructor calls this once, so an account that appears
// later does not add its folder to an existing query.
std::vector<std::string> foldersFor(const std::vector<std::string>& scopes) {
  std::vector<std::string> folders;
  for (const auto& scope : scopes) {
    if (scope == MXKMetadataQueryUbiquitousDocumentsScope) {
      if (MXKNimbraDrive::identityToken()) folders.push_back(PFPathByAppendingComponent(MXKNimbraDrive::folder(), "Documents"));
    } else if (!scope.empty() && scope.front() == '/') {
      folders.push_back(scope);
    }
  }
  return folders;
}

std::string contentTypeFor(const PFMetadataItem& item) {
  if (item.attributes.isDirectory()) return "public.folder";
  const std::string extension = PFPathExtension(item.name);
  if (extension == "png") return "public.png";
  if (extension == "jpg" || extension == "jpeg") return "public.jpeg";
  if (extension == "txt") return "public.plain-text";
  return "public.data";
}

PFValue::Dictionary itemFor(const PFMetadataItem& item) {
  const bool directory = item.attributes.isDirectory();
  PFValue::Dictionary out{
      {MXKMetadataItemURLKey, PFURL::fileURLWithPath(item.path, directory)},
      {MXKMetadataItemDisplayNameKey, PFDisplayNameAtPath(item.path)},
      {MXKMetadataItemContentTypeKey, contentTypeFor(item)},
      {MXKMetadataItemFSSizeKey, static_cast<std::int64_t>(item.attributes.size)},
      {MXKMetadataItemFSContentChangeDateKey, item.attributes.modificationDate},
  };
  if (auto status = MXKNimbraDrive::statusOfItem(item.path)) {
    out[MXKMetadataUbiquitousItemDownloadingStatusKey] = MXKNimbraDrive::statusValue(*status);
    const auto downloading = MXKNimbraDrive::downloadPercentageOfItem(item.path);
    // A running download gives its own figure, otherwise the status decides: a download at 40
    // reads 40 and downloading, a NotDownloaded item at rest reads 0, and another status reads
    // 100.
    out[MXKMetadataUbiquitousItemPercentDownloadedKey] =
        downloading ? *downloading : *status == MXKNimbraDrive::ItemStatus::NotDownloaded ? 0.0 : 100.0;
    out[MXKMetadataUbiquitousItemIsDownloadingKey] = downloading.has_value();
    out[MXKMetadataUbiquitousItemIsUploadingKey] = false;
  }
  return out;
}

}  // namespace

MXKConcreteFileMetadataQuery::MXKConcreteFileMetadataQuery(const MXKFileMetadataQueryCriteria& criteria) {
  PFMetadataQuery::Predicate predicate = criteria.predicate();
  if (!predicate) predicate = [](const PFMetadataItem&) { return true; };
  query_ = std::make_shared<PFMetadataQuery>(foldersFor(criteria.searchScopes()), std::move(predicate));
}

MXKConcreteFileMetadataQuery::~MXKConcreteFileMetadataQuery() { query_->stop(); }

void MXKConcreteFileMetadataQuery::resume() {
  PF_ASSERT_MAIN_THREAD();
  if (query_->isStarted()) return;
  // The handler is stored in query_, which this object holds, so a strong reference would form a
  // cycle and keep the destructor from running.
  std::weak_ptr<PFObject> weak = weak_from_this();
  // Both the first gathering and every later change publish the whole result list.
  query_->setHandler([weak](const PFMetadataQuery::Update&) {
    if (auto self = std::static_pointer_cast<MXKConcreteFileMetadataQuery>(weak.lock())) self->publishResults();
  });
  query_->start();
}

void MXKConcreteFileMetadataQuery::suspend() {
  PF_ASSERT_MAIN_THREAD();
  if (!query_->isStarted()) return;
  query_->setHandler(nullptr);
  query_->stop();
}

void MXKConcreteFileMetadataQuery::publishResults() {
  if (!query_->isStarted() || !handler_) return;
  std::vector<std::shared_ptr<MXKFileMetadata>> results;
  for (const auto& item : query_->results()) results.push_back(std::make_shared<MXKConcreteFileMetadata>(itemFor(item)));
  // The copy keeps the function alive if the handler replaces itself through setHandler() while it
  // runs.
  auto handler = handler_;
  handler(results);
}
