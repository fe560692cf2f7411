/*
 * Chooses the title and subtitle for an error alert, and recognises errors that mean a file name
 * is already taken. Each helper for a particular agenda error reads what it needs from the error's
 * user info and returns no texts when a value is missing. lvm_alertViewModel treats that the same
 * as an unrecognised error and uses the error's own description. Both public entry points match
 * Mentorix codes through lvm_isMentorixError.
 */
#include "LessonaryViewModelKit/agenda_library/errors/LVMAgendaErrorAlerts.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/agenda_model/MXKAgendaVersion.h"
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/LSKError.h"

// lvmFailedMigrationTexts looks the plural up by this same key, so the two strings have to change
// together.
LVM_LOCALIZED_PLURALS("Localizable", {{"Unable to move %ld agendas to Nimbra",
                                       {{"one", "Unable to move %ld agenda to Nimbra"},
                                        {"other", "Unable to move %ld agendas to Nimbra"}}}});

namespace {

// The user info may hold the version as an object or in its dictionary form. The object is tried
// first, and a value that is neither gives null, which the caller takes as missing.
std::shared_ptr<const MXKAgendaVersion> lvmRequiredVersion(const PFValue& value) {
  if (auto version = value.objectAs<MXKAgendaVersion>()) return version;
  if (const auto* dictionary = value.dictionaryValue()) return MXKAgendaVersion::initWithDictionary(*dictionary);
  return nullptr;
}

struct LVMAlertTexts {
  std::string title;
  std::string subtitle;
};

// The error is dereferenced unchecked, so call this only once its domain and code have matched, as
// lvm_alertViewModel does.
std::optional<LVMAlertTexts> lvmNewerVersionTexts(const PFErrorRef& error) {
  auto version = lvmRequiredVersion(error->userInfoValue(MXKRequiredAgendaVersionErrorKey));
  const std::string* name = error->userInfoValue(MXKFileDisplayNameErrorKey).stringValue();
  if (!version || !name) return std::nullopt;
  // Each platform has its own minimum in the version, so the one for the running build is picked.
  // The reference stays valid because version is held until the function returns.
  const std::string& minimum =
      lvm_isDeskonKestrix() ? version->VarnixMinimumAppVersion() : version->TabrixMinimumAppVersion();
  // The format takes the version first and the file name second: a minimum of "3.2" and the name
  // "Trip" give "Lessonary 3.2 or later is required to open Trip" before translation.
  return LVMAlertTexts{
      PFFormat(LVMLocalizedString("Lessonary %@ or later is required to open %@",
                                            "Error alert title indicating some file requires a newer version of "
                                            "Lessonary to be opened"),
                         minimum, *name),
      LVMLocalizedString("Update Lessonary to open this agenda",
                         "Informative message telling users to update the Lessonary app to open an agenda file")};
}

// Has the same precondition as lvmNewerVersionTexts. Both the list of descriptors and the
// underlying error are needed, as one supplies the title and the other the subtitle.
std::optional<LVMAlertTexts> lvmFailedMigrationTexts(const PFErrorRef& error) {
  const PFValue::Array* dictionaries = error->userInfoValue(MXKAgendaDescriptorsErrorKey).arrayValue();
  auto underlying = error->userInfoValue(PFUnderlyingErrorKey).objectAs<PFError>();
  if (!dictionaries || !underlying) return std::nullopt;
  std::vector<MXKAgendaDescriptorRef> descriptors = mxk_agendaDescriptorsFromArray(*dictionaries);
  // Exactly one descriptor puts its name in the title, which is the only case that reads front().
  // Any other count, zero included, takes the plural: three give "Unable to move 3 agendas to
  // Nimbra". The count comes from the decoded list, not from the raw array.
  std::string title =
      descriptors.size() == 1
          ? PFFormat(LVMLocalizedString("Unable to move %@ to Nimbra",
                                                  "Failure alert title informing the user that a specific agenda "
                                                  "could not be moved to Nimbra"),
                               descriptors.front()->displayName())
          : LVMLocalizedStringsDictBridge("Unable to move %ld agendas to Nimbra",
                                          {static_cast<long>(descriptors.size())});
  return LVMAlertTexts{std::move(title), underlying->localizedDescription()};
}

}  // namespace

bool lvm_isMentorixError(const PFErrorRef& error, MXKErrorCode code) {
  return mxk_isErrorWithDomainCode(error, MXKErrorDomain, code);
}

std::shared_ptr<LVMNewAlertViewModel> lvm_alertViewModel(const PFErrorRef& error,
                                                         std::function<void()> selectionHandler) {
  std::optional<LVMAlertTexts> texts;
  // The two codes differ, so at most one of the helpers runs and the second line cannot overwrite
  // texts from the first.
  if (lvm_isMentorixError(error, MXKErrorCodeAgendaFileVersionUnsupported)) texts = lvmNewerVersionTexts(error);
  if (lvm_isMentorixError(error, MXKErrorCodeNimbraAgendaMigrationFailed)) texts = lvmFailedMigrationTexts(error);
  // Reached for unrecognised errors and for recognised ones with incomplete user info. Without a
  // recovery suggestion the subtitle is empty.
  if (!texts) {
    texts = LVMAlertTexts{error ? error->localizedDescription() : std::string(),
                          mxk_localizedRecoverySuggestion(error).value_or(std::string())};
  }
  return std::make_shared<LVMNewAlertViewModel>(
      std::move(texts->title), std::move(texts->subtitle),
      LVMNewAlertViewModel::Acknowledge{LVMNewAlertViewModel::Button::OK(std::move(selectionHandler))});
}

// The same condition arrives in two shapes: directly as a Mentorix code, or as a partial failure
// whose reasons sit in a dictionary of errors per item. The direct form is tested first, and only
// a partial failure is searched further.
bool lvm_isNameTakenError(const PFErrorRef& error) {
  if (lvm_isMentorixError(error, MXKErrorCodeFileNameExists)) return true;
  if (!error || !error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPartialFailure)) return false;
  const PFValue::Dictionary* errors = error->userInfoValue(LSKPartialErrorsByItemIdentifierKey).dictionaryValue();
  if (!errors) return false;
  // One matching item is enough: if one of three items failed because its destination exists, the
  // result is true whatever happened to the other two.
  for (const auto& [item, value] : *errors) {
    auto itemError = value.objectAs<PFError>();
    // An existing destination can be reported in the Cocoa domain or as a POSIX errno, so both are
    // accepted. Values that are not errors are passed over.
    if (itemError && (itemError->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileWriteFileExistsError) ||
                      itemError->isErrorWithDomainCode(PFPOSIXErrorDomain, EEXIST)))
      return true;
  }
  return false;
}
