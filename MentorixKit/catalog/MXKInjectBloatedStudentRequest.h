#pragma once
// A diagnostic request: add to a course a made-up student whose certificates
// carry very long common names. Option bit 1 makes the staged certificate's
// name long, bit 2 the active one's; a long name repeats "member: "
// prefixCount times.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class MXKStudent;

class MXKInjectBloatedStudentRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(std::uint64_t, options, Options)
  MXK_PAYLOAD_PROPERTY(std::uint64_t, prefixCount, PrefixCount)
 public:
  MXKInjectBloatedStudentRequest() = default;
  PF_CODED_FIELDS(MXKInjectBloatedStudentRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKInjectBloatedStudentResultObject"; }
};

class MXKInjectBloatedStudentResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(std::shared_ptr<MXKStudent>, student, Student)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, activeCertificateCommonName, ActiveCertificateCommonName)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, stagedCertificateCommonName, StagedCertificateCommonName)
 public:
  MXKInjectBloatedStudentResultObject() = default;
  PF_CODED_FIELDS(MXKInjectBloatedStudentResultObject)
};
