/*
 * Fills the request table that leads from a request's name to the handler type that serves it. The
 * environment is installed first and the rows follow, one per name, so a handler reached through
 * the table finds the controller and active class providers in place. Handler types are checked by
 * the compiler, while names are plain strings, so a misspelt name still builds.
 */
#include "MentorixKit/catalog/MXKCatalogRequestRows.h"

#include <utility>

#include "MentorixKit/catalog/MXKActiveCourseTaskOperations.h"
#include "MentorixKit/catalog/MXKAddStudentsToCourseOperation.h"
#include "MentorixKit/catalog/MXKAdvanceDirectorySearchOperation.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfoTaskOperations.h"
#include "MentorixKit/catalog/MXKCourseTaskOperations.h"
#include "MentorixKit/catalog/MXKFetchCourseExpirationsOperation.h"
#include "MentorixKit/catalog/MXKInjectBloatedStudentOperation.h"
#include "MentorixKit/catalog/MXKMentorixTaskOperations.h"
#include "MentorixKit/catalog/MXKSearchDirectoryOperation.h"
#include "MentorixKit/catalog/MXKStudentGroupTaskOperations.h"
#include "MentorixKit/catalog/MXKUnenrollTaskOperations.h"
#include "MentorixKit/catalog/MXKVSMTaskOperations.h"

void mxk_registerCatalogRequestRows(MXKRequestTable& table, MXKCatalogHandlerEnvironment environment) {
  // Has to stay ahead of the rows: the accessors handlers use assert when the environment has not
  // been installed.
  mxk_installCatalogHandlerEnvironment(std::move(environment));
  table.add<MXKWaitForVSMConfigurationToPopulateOperation>("MXKWaitForVSMConfigurationToPopulateRequest");
  // The name says control group where the handler says course identifier; the string is what gets
  // registered, so it must not be altered to match the class.
  table.add<MXKSetActiveCourseIdentifierOperation>("MXKSetActiveControlGroupRequest");
  table.add<MXKFetchActiveCourseIdentifierOperation>("MXKFetchActiveControlGroupIdentifierRequest");
  table.add<MXKFetchCoursesOperation>("MXKFetchCoursesRequest");
  table.add<MXKCreateCourseOperation>("MXKCreateCourseRequest");
  table.add<MXKUpdateCourseOperation>("MXKUpdateCourseRequest");
  table.add<MXKDeleteCourseOperation>("MXKDeleteCourseRequest");
  table.add<MXKFetchCourseExpirationsOperation>("MXKFetchCourseExpirationsRequest");
  table.add<MXKAddStudentsToCourseOperation>("MXKAddStudentsToCourseRequest");
  table.add<MXKFetchCourseAuxiliaryInfoOperation>("MXKFetchCourseAuxiliaryInfoRequest");
  table.add<MXKUpdateCourseAuxiliaryInfoOperation>("MXKUpdateCourseAuxiliaryInfoRequest");
  table.add<MXKFetchDeviceGroupsOperation>("MXKFetchDeviceGroupsRequest");
  table.add<MXKFetchVSMLocationsOperation>("MXKFetchVSMLocationsRequest");
  table.add<MXKFetchStudentsOperation>("MXKFetchStudentsRequest");
  table.add<MXKDeleteStudentsOperation>("MXKDeleteStudentsRequest");
  table.add<MXKFetchStudentGroupsOperation>("MXKFetchStudentGroupsRequest");
  table.add<MXKCreateStudentGroupOperation>("MXKCreateStudentGroupRequest");
  table.add<MXKUpdateStudentGroupOperation>("MXKUpdateStudentGroupRequest");
  table.add<MXKDeleteStudentGroupOperation>("MXKDeleteStudentGroupRequest");
  table.add<MXKFetchMentorixsOperation>("MXKFetchMentorixsRequest");
  table.add<MXKSetMentorixOperation>("MXKSetMentorixRequest");
  table.add<MXKInjectBloatedStudentOperation>("MXKInjectBloatedStudentRequest");
  table.add<MXKAcceptRequestToUnenrollOperation>("MXKAcceptRequestToUnenrollRequest");
  table.add<MXKDenyRequestToUnenrollOperation>("MXKDenyRequestToUnenrollRequest");
  // This name and the next lead to handlers already registered above under MXK names, so a change
  // to either handler affects both of its requests.
  table.add<MXKFetchCoursesOperation>("LSKFetchCoursesRequest");
  table.add<MXKFetchActiveCourseIdentifierOperation>("LSKFetchActiveControlGroupIdentifierRequest");
  table.add<MXKSearchDirectoryOperation>("MXKSearchDirectoryRequest");
  // Continues a session started through the search row above: the handler looks for the running
  // search operation by session identifier, so it depends on that operation still being in the
  // shared queue.
  table.add<MXKAdvanceDirectorySearchOperation>("MXKAdvanceDirectorySearchRequest");
  table.add<MXKLookupStudentsOperation>("MXKLookupStudentsRequest");
}
