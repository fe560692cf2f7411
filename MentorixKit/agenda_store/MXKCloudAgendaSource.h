#pragma once
// The agenda packages of the cloud folder ("Documents" of the app's cloud
// container, absent while no account is signed in). Each publisher emits an
// empty list at once, then the results of a metadata query over the
// folder: every item whose name ends with "lessonagenda" (a case-sensitive
// suffix), each made a cloud file pointer (items that cannot be are left
// out). While the folder is absent every output is an empty list.
//
// The query is made afresh, after the folder has been made, each time the
// folder's URL changes to a present one: a query over a folder that did not
// exist, or over another account's folder, would never report the items of
// the current one.
//
// mxk_NimbraAgendasDirectoryPublisher: the folder's URL at subscription and
// after each change of the signed-in cloud identity, repeats dropped.

#include <optional>

#include "MentorixKit/agenda_store/MXKAgendaSource.h"
#include "platform/foundation/PFObject.h"

class MXKFileSystemPrimitives;

class MXKCloudAgendaSource : public PFObject, public MXKAgendaSource {
 public:
  MXKCloudAgendaSource() = default;

  std::optional<PFURL> directoryURL() override;
  FilePointersPublisher filePointerPublisher() override;
};

pub::AnyPublisher<std::optional<PFURL>, pub::Never> mxk_NimbraAgendasDirectoryPublisher(
    const std::shared_ptr<MXKFileSystemPrimitives>& fileSystem);
