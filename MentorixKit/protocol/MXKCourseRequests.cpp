/*
 * Registers each course request and result class with its direct base class, and ties the payload
 * properties declared in the header to their coding. A class with a payload has one PF_FIELDS list
 * whose entries repeat the header's property names, so the two have to change together. The
 * request for the active group identifier has no payload and therefore no list. The only
 * hand-written body is the create request's constructor, which moves its arguments into the
 * fields.
 */
#include "MentorixKit/protocol/MXKCourseRequests.h"

#include "MentorixKit/protocol/MXKPayloadCoding.h"

// The second argument repeats the base class from the header's declaration. A new request or
// result class needs its own line here as well as a field list below if it carries data.
PF_REGISTER_CLASS(MXKFetchCoursesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKCreateCourseRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKUpdateCourseRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDeleteCourseRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchMentorixsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchActiveControlGroupIdentifierRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchActiveControlGroupIdentifierResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKSetActiveControlGroupRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKSetActiveControlGroupResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKFetchCourseExpirationsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchCourseAuxiliaryInfoRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchDeviceGroupsRequest, KXTTaskRequest);

// The identifiers are listed plainly here, whereas the expirations request below marks the same
// list type with asSet, so the two lists are not coded alike.
PF_FIELDS(MXKFetchCoursesRequest, KXTTaskRequest, PF_FIELD(courseIdentifiers))

MXKCreateCourseRequest::MXKCreateCourseRequest(std::optional<std::string> name, std::optional<std::string> subtitle,
                                               std::optional<std::string> description,
                                               std::optional<std::string> backgroundName,
                                               std::optional<std::string> mascotImageName,
                                               MXKStringList mentorixIdentifiers, MXKStringList studentIdentifiers,
                                               std::optional<std::string> locationIdentifier)
    : courseName_(std::move(name)),
      courseSubtitle_(std::move(subtitle)),
      courseDescription_(std::move(description)),
      courseBackgroundName_(std::move(backgroundName)),
      courseMascotImageName_(std::move(mascotImageName)),
      mentorixIdentifiers_(std::move(mentorixIdentifiers)),
      studentIdentifiers_(std::move(studentIdentifiers)),
      locationIdentifier_(std::move(locationIdentifier)) {}

// Eight entries for the header's eight properties. The update request below has seven: it adds the
// course identifier and leaves out the students and the location.
PF_FIELDS(MXKCreateCourseRequest, KXTTaskRequest,
          PF_FIELD(courseName),
          PF_FIELD(courseSubtitle),
          PF_FIELD(courseDescription),
          PF_FIELD(courseBackgroundName),
          PF_FIELD(courseMascotImageName),
          PF_FIELD(mentorixIdentifiers),
          PF_FIELD(studentIdentifiers),
          PF_FIELD(locationIdentifier))

PF_FIELDS(MXKUpdateCourseRequest, KXTTaskRequest,
          PF_FIELD(courseIdentifier),
          PF_FIELD(courseName),
          PF_FIELD(courseSubtitle),
          PF_FIELD(courseDescription),
          PF_FIELD(courseBackgroundName),
          PF_FIELD(courseMascotImageName),
          PF_FIELD(mentorixIdentifiers))

PF_FIELDS(MXKDeleteCourseRequest, KXTTaskRequest, PF_FIELD(courseIdentifier))

PF_FIELDS(MXKFetchMentorixsRequest, KXTTaskRequest, PF_FIELD(courseIdentifier))

PF_FIELDS(MXKFetchActiveControlGroupIdentifierResultObject, KXTTaskResultObject, PF_FIELD(groupIdentifier))

PF_FIELDS(MXKSetActiveControlGroupRequest, KXTTaskRequest, PF_FIELD(groupIdentifier))
PF_FIELDS(MXKSetActiveControlGroupResultObject, KXTTaskResultObject, PF_FIELD(teacherIdentityProblem))

PF_FIELDS(MXKFetchCourseExpirationsRequest, KXTTaskRequest, PF_FIELD(courseIdentifiers).asSet())

PF_FIELDS(MXKFetchCourseAuxiliaryInfoRequest, KXTTaskRequest, PF_FIELD(courseIdentifier))

PF_FIELDS(MXKFetchDeviceGroupsRequest, KXTTaskRequest, PF_FIELD(deviceGroupIdentifiers))
