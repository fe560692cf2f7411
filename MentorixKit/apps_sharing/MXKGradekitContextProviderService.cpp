/*
 * Takes the four values of a framework service into an object that can be coded and printed, so
 * that its receiver does not need the framework's own object.
 */
#include "MentorixKit/apps_sharing/MXKGradekitContextProviderService.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKGradekitContextProviderService, PFObject);

// The names here tie the coded form to the members, so a new member must be added here too or it
// is lost in coding.
PF_ROOT_FIELDS(MXKGradekitContextProviderService, PFOmitAbsent, PF_FIELD(extensionBundleIdentifier),
               PF_FIELD(appBundleIdentifier), PF_FIELD(appName), PF_FIELD(localizedAppName))

MXKGradekitContextProviderService::MXKGradekitContextProviderService(const GKTContextProviderService& service)
    : extensionBundleIdentifier_(service.extensionIdentifier()),
      appBundleIdentifier_(service.appIdentifier()),
      appName_(service.appName()),
      localizedAppName_(service.localizedAppName()) {}

// An absent value prints as (null) after its label.
std::string MXKGradekitContextProviderService::description() const {
  return PFFormat("Extension bundle identifier: %@App bundle identifier: %@App name: %@Localized app name: %@",
                  extensionBundleIdentifier_.value_or("(null)"), appBundleIdentifier_.value_or("(null)"),
                  appName_.value_or("(null)"), localizedAppName_.value_or("(null)"));
}
