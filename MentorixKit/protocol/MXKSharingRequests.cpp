/*
 * Registers the sharing requests and their result object under their class names, each with its
 * superclass, and lists the fields that each one codes. A property added to a class in the header
 * needs an entry in that class's list here as well. The tracking request also has a constructor
 * that accepts a null pair and keeps it as null.
 */
#include "MentorixKit/protocol/MXKSharingRequests.h"

#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKShareRequest, LSKShareRequest);
PF_REGISTER_CLASS(MXKTrackShareRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKHostResourcesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDownloadResourcesRequest, KXTTaskRequest);
// MXKDownloadResourcesRequest names this class in a string as its allowed result, so a rename has
// to be made there too.
PF_REGISTER_CLASS(MXKDownloadResourcesResultObject, KXTTaskResultObject);
// Abstract because its constructors are protected. It still holds the one field list,
// linkIdentifiers, that the three classes below share.
PF_REGISTER_ABSTRACT_CLASS(MXKAbstractSharedLinksRequest, KXTTaskRequest);
// These three have no field list of their own, as their coder constructors pass straight to the
// base. A field added to just one of them would need its own list and coding.
PF_REGISTER_CLASS(MXKDeleteSharedLinksRequest, MXKAbstractSharedLinksRequest);
PF_REGISTER_CLASS(MXKTrashSharedLinksRequest, MXKAbstractSharedLinksRequest);
PF_REGISTER_CLASS(MXKUntrashSharedLinksRequest, MXKAbstractSharedLinksRequest);
PF_REGISTER_CLASS(MXKFetchSharedLinksRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchPrintableGradekitContextProviderServicesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchGradekitApplicationContextTreesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKGradekitUpdateDescendantsForContextRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKObserveGradekitDataStoreRequest, KXTTaskRequest);

// Names only the field added here; those of the plain share belong to the parent class given as
// second argument.
PF_FIELDS(MXKShareRequest, LSKShareRequest, PF_FIELD(observingUUID))

MXKTrackShareRequest::MXKTrackShareRequest(const MXKStudentDevicePairIdentifierRef& studentDevicePairIdentifier,
                                           std::optional<PFUUID> shareOperationUUID)
    : studentDevicePairIdentifier_(studentDevicePairIdentifier ? studentDevicePairIdentifier->copy() : nullptr),
      shareOperationUUID_(shareOperationUUID) {}

// shareOperationUUID holds the same value that the share carries as observingUUID. The names
// differ, but the two must match for a pair to be followed.
PF_FIELDS(MXKTrackShareRequest, KXTTaskRequest, PF_FIELD(studentDevicePairIdentifier), PF_FIELD(shareOperationUUID))

PF_FIELDS(MXKHostResourcesRequest, KXTTaskRequest, PF_FIELD(resourceURLs), PF_FIELD(maximumAllowedDownloads))

PF_FIELDS(MXKDownloadResourcesRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(studentIdentifier),
          PF_FIELD(resources))

PF_FIELDS(MXKDownloadResourcesResultObject, KXTTaskResultObject, PF_FIELD(resourceFileURLs))

PF_FIELDS(MXKAbstractSharedLinksRequest, KXTTaskRequest, PF_FIELD(linkIdentifiers))

PF_FIELDS(MXKFetchSharedLinksRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(linkIdentifiers))

PF_FIELDS(MXKFetchPrintableGradekitContextProviderServicesRequest, KXTTaskRequest, PF_FIELD(watching))

PF_FIELDS(MXKFetchGradekitApplicationContextTreesRequest, KXTTaskRequest, PF_FIELD(fetchDepth), PF_FIELD(limitFetch))

// Arrays of strings only, at every level.
PF_FIELDS(MXKGradekitUpdateDescendantsForContextRequest, KXTTaskRequest, PF_FIELD(appBundleIdentifier),
          PF_FIELD(contextPaths))

PF_FIELDS(MXKObserveGradekitDataStoreRequest, KXTTaskRequest, PF_FIELD(entityNameToObserve))
