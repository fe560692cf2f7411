// The student shares a web link or a file with the teacher: the device
// posts the share on every connection of a class it has joined, and serves
// a shared file's bytes to the teacher's fetch of the file's resource URL.
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/values/LSKStudentShareUserInfoKeys.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"

// Tells the sessions that are still alive, valid and joined, and returns how many that was. Zero
// means no teacher was told, since nothing is queued for a class joined later.
std::size_t LSKSimulatedDevice::shareWithTeacher(const PFValue::Dictionary& userInfo) {
  std::size_t told = 0;
  for (const auto& [key, connection] : connections_) {
    auto session = connection.session.lock();
    if (!session || !session->isValid() || !connection.joined) continue;
    session->postNotificationWithName(LSKStudentDidShareURLNotificationName, userInfo);
    ++told;
  }
  return told;
}

std::size_t LSKSimulatedDevice::shareURLWithTeacher(const std::string& URL, const std::string& displayName,
                                                    const std::string& sourceBundleIdentifier) {
  return shareWithTeacher({{LSKSharedURLUserInfoKey, PFValue(URL)},
                           {LSKSharedURLDisplayNameUserInfoKey, PFValue(displayName)},
                           {LSKSharedURLSourceBundleIdentifierUserInfoKey, PFValue(sourceBundleIdentifier)}});
}

std::size_t LSKSimulatedDevice::shareFileWithTeacher(const std::string& fileName, const PFData& contents,
                                                     const std::string& sourceBundleIdentifier) {
  // The fresh UUID gives a file shared twice under one name two URLs, so the second share does not
  // replace the bytes published for the first.
  const std::string URL = PFFormat("lskdevice://%@/shared/%@/%@", identifier(), PFUUID::UUID().UUIDString(),
                                   PFURL::percentEncode(fileName));
  // Published before the notification goes out, so a teacher who fetches at once finds the bytes.
  // The state looks them up by this exact string.
  state_->publishResource(URL, contents);
  LSKResource resource(*PFURL::URLWithString(URL));
  resource.setFileName(fileName);
  resource.setFileSize(static_cast<std::int64_t>(contents.size()));
  // The shown name loses just the last extension: "essay.final.pdf" becomes "essay.final", and a
  // name without a dot is shown whole. The resource itself keeps the full file name.
  const auto dot = fileName.rfind('.');
  return shareWithTeacher(
      {{LSKSharedURLDisplayNameUserInfoKey, PFValue(dot == std::string::npos ? fileName : fileName.substr(0, dot))},
       {LSKSharedURLSourceBundleIdentifierUserInfoKey, PFValue(sourceBundleIdentifier)},
       {LSKSharedURLResourcesKey, PFValue(PFValue::Array{PFValue(resource.dictionaryRepresentation())})}});
}
