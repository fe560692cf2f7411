// The keys of a course that the tool's tables read ("courseName",
// "courseIdentifier.stringValue", "studentIdentifiers.@count").
#include "MentorixKit/catalog/MXKCourse.h"
#include "platform/lessonarykit/cli/LSKToolKeyValueCoding.h"

LSK_REGISTER_TOOL_VALUE(MXKCourse, courseIdentifier, object.courseIdentifier());
LSK_REGISTER_TOOL_VALUE(MXKCourse, courseName, object.courseName());
LSK_REGISTER_TOOL_VALUE(MXKCourse, studentIdentifiers, object.studentIdentifiers());
LSK_REGISTER_TOOL_VALUE(MXKCourse, mentorixIdentifiers, object.mentorixIdentifiers());
