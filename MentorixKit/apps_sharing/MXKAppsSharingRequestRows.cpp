/*
 * Connects the names of the sharing requests to the operation types that handle them. The provider
 * for the shared-link handlers is installed first, then one row per request name is added to the
 * caller's table. A new sharing request needs its operation's header here and a row below.
 */
#include "MentorixKit/apps_sharing/MXKAppsSharingRequestRows.h"

#include <utility>

#include "MentorixKit/apps_sharing/MXKBrowseForShareTargetsOperation.h"
#include "MentorixKit/apps_sharing/MXKDownloadResourcesOperation.h"
#include "MentorixKit/apps_sharing/MXKFetchGradekitApplicationContextTreesOperation.h"
#include "MentorixKit/apps_sharing/MXKFetchPrintableGradekitContextProviderServicesOperation.h"
#include "MentorixKit/apps_sharing/MXKGradekitContextSyncingStateOperations.h"
#include "MentorixKit/apps_sharing/MXKGradekitUpdateDescendantsForContextOperation.h"
#include "MentorixKit/apps_sharing/MXKHostResourcesOperation.h"
#include "MentorixKit/apps_sharing/MXKObserveGradekitDataStoreOperation.h"
#include "MentorixKit/apps_sharing/MXKShareOperation.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkTaskOperations.h"
#include "MentorixKit/apps_sharing/MXKTrackShareOperation.h"

void mxk_registerAppsSharingRequestRows(MXKRequestTable& table, MXKSharedLinkManagerProvider sharedLinkManager) {
  // The provider is moved away here, so the parameter must not be used further down. Installing it
  // before the rows means no shared-link handler is registered without its provider in place.
  mxk_installSharedLinkManagerProvider(std::move(sharedLinkManager));
  // The compiler checks the operation type but not the string, so a renamed request has to be
  // changed here by hand.
  table.add<MXKHostResourcesOperation>("MXKHostResourcesRequest");
  table.add<MXKDownloadResourcesOperation>("MXKDownloadResourcesRequest");
  table.add<MXKDeleteSharedLinksOperation>("MXKDeleteSharedLinksRequest");
  table.add<MXKExportSharedLinkOperation>("MXKExportSharedLinkRequest");
  table.add<MXKFetchSharedLinksOperation>("MXKFetchSharedLinksRequest");
  table.add<MXKOpenSharedLinkOperation>("MXKOpenSharedLinkRequest");
  table.add<MXKRevealSharedLinkOperation>("MXKRevealSharedLinkRequest");
  table.add<MXKTrashSharedLinksOperation>("MXKTrashSharedLinksRequest");
  table.add<MXKUntrashSharedLinksOperation>("MXKUntrashSharedLinksRequest");
  table.add<MXKUpdateSharedLinksOperation>("MXKUpdateSharedLinksRequest");
  // MXKShareOperation is registered twice, under this name and under MXKShareRequest below, so a
  // change to it affects both requests.
  table.add<MXKShareOperation>("LSKShareRequest");
  table.add<MXKBrowseForShareTargetsOperation>("LSKBrowseForShareTargetsRequest");
  table.add<MXKShareOperation>("MXKShareRequest");
  table.add<MXKTrackShareOperation>("MXKTrackShareRequest");
  table.add<MXKFetchGradekitApplicationContextTreesOperation>("MXKFetchGradekitApplicationContextTreesRequest");
  table.add<MXKFetchGradekitContextSyncingStateOperation>("MXKFetchGradekitContextSyncingStateRequest");
  table.add<MXKGradekitUpdateDescendantsForContextOperation>("MXKGradekitUpdateDescendantsForContextRequest");
  table.add<MXKSetGradekitContextSyncingStateOperation>("MXKSetGradekitContextSyncingStateRequest");
  table.add<MXKFetchPrintableGradekitContextProviderServicesOperation>("MXKFetchPrintableGradekitContextProviderServicesRequest");
  table.add<MXKObserveGradekitDataStoreOperation>("MXKObserveGradekitDataStoreRequest");
}
