// The bodies of the agenda handlers that make, read and rename agendas and
// look descriptors up (one header each).
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/agenda_store/MXKCreateAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKFetchAgendaDescriptorsOperation.h"
#include "MentorixKit/agenda_store/MXKFetchAgendasOperation.h"
#include "MentorixKit/agenda_store/MXKRenameAgendaOperation.h"

void MXKCreateAgendaOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto create = acceptedRequest<MXKCreateAgendaRequest>(request);
  if (!create) return;
  // The store answers this call directly, so making an agenda neither waits for a list nor needs a
  // completion.
  auto made = agendaStore()->createAgendaFilename(*create->fileName());
  if (!made.ok()) return endIfExecutingWithError(made.error());
  auto result = std::make_shared<MXKCreateAgendaResultObject>();
  result->setShallowAgendaDescriptor(made.value());
  endIfExecutingWithResultObject(result);
}

void MXKFetchAgendasOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = acceptedRequest<MXKFetchAgendasRequest>(request);
  if (!fetch) return;
  // The body may hold a plain `this` because the operation itself stores it and runs it only while
  // alive; a strong reference here would make the operation own itself while it waits.
  whenStoreHasListed([this, fetch] {
    auto fetched = agendaStore()->fetchAgendasWithIdentifiers(fetch->agendaIdentifiers());
    if (!fetched.ok()) return endIfExecutingWithError(fetched.error());
    auto& agendas = fetched.value();
    // Nothing readable among the selected packages is no success.
    if (agendas.agendasByIdentifier.empty() && !agendas.errorsByIdentifier.empty())
      return endIfExecutingWithError(agendas.errorsByIdentifier.begin()->second);
    // One readable agenda is enough for success: with two packages selected and one failing, the
    // result holds the other and the error is not passed on. Two empty maps also succeed, with an
    // empty result.
    auto result = std::make_shared<MXKFetchAgendasResultObject>();
    result->setAgendasByIdentifier(std::move(agendas.agendasByIdentifier));
    endIfExecutingWithResultObject(result);
  });
}

void MXKRenameAgendaOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto rename = acceptedRequest<MXKRenameAgendaRequest>(request);
  if (!rename) return;
  whenStoreHasListed([this, rename] {
    // The rename answers later, so its completion holds the operation weakly and does nothing once
    // the operation has ended.
    agendaStore()->renameAgendaWithIdentifierToCompletion(
        *rename->agendaIdentifier(), *rename->name(),
        whileExecuting<MXKRenameAgendaOperation, PFResult<std::string>>(
            sharedAs<MXKRenameAgendaOperation>(), [](MXKRenameAgendaOperation& operation, PFResult<std::string> renamed) {
              if (!renamed.ok()) return operation.endIfExecutingWithError(renamed.error());
              auto result = std::make_shared<MXKRenameAgendaResultObject>();
              // The identifier comes from the store's answer, not from the request.
              result->setAgendaIdentifier(renamed.value());
              operation.endIfExecutingWithResultObject(result);
            }));
  });
}

// Reads the descriptors straight from the URLs without asking the store, so it does not wait for a
// list. An absent URL set is treated as an empty one and succeeds with an empty map.
void MXKFetchAgendaDescriptorsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = acceptedRequest<MXKFetchAgendaDescriptorsRequest>(request);
  if (!fetch) return;
  std::map<PFURL, MXKShallowAgendaDescriptorRef> descriptors;
  for (const auto& url : fetch->URLs().value_or(std::set<PFURL>{})) {
    PFErrorRef ignored;
    // A URL that gives no descriptor is only missing from the map: of three URLs with one
    // unreadable, two are answered and the request still succeeds.
    if (auto descriptor = MXKShallowAgendaDescriptor::initWithURL(url, &ignored)) {
      descriptors[url] = std::move(descriptor);
    } else {
      descriptors.erase(url);
    }
  }
  auto result = std::make_shared<MXKFetchAgendaDescriptorsResultObject>();
  result->setDescriptorsByURL(std::move(descriptors));
  endIfExecutingWithResultObject(result);
}
