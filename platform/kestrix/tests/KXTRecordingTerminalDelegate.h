/*
 * Each callback appends to a public list or raises a counter, so a test can wait for a size to
 * change and then look at the entries in order of arrival. Only two callbacks give something back:
 * the connection question, answered according to `answer`, and the account check, answered from
 * `trusted`. Tests set both fields before the terminal can ask.
 */
#pragma once
// Test-only: a relay terminal delegate that records what the terminal tells
// it and answers connection questions as told (Never keeps the answer
// handler for the test to call).

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTRelayonServiceConnectionTerminal.h"

class KXTRecordingTerminalDelegate : public KXTRelayonServiceConnectionTerminalDelegate {
 public:
  enum class Answer { Accept, Decline, Never };
  Answer answer = Answer::Accept;
  // Compared character by character, so entries need the spelling in which the terminal passes the
  // account.
  std::set<std::string> trusted;
  int resumes = 0;
  std::vector<KXTRelayonServiceConnectionRef> connections;
  std::vector<KXTRelayonServiceConnectionMetadataRef> asked, timedOut;
  std::vector<std::pair<KXTRelayonServiceConnectionMetadataRef, PFErrorRef>> rejections;
  // Filled only under Never, so its indexes match those of `asked` only if no earlier question was
  // answered at once.
  std::vector<ResponseHandler> pendingAnswers;

  void serviceConnectionTerminalDidResume(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&) override {
    ++resumes;
  }
  void serviceConnectionTerminalEstablishedConnection(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&,
                                                      const KXTRelayonServiceConnectionRef& connection) override {
    connections.push_back(connection);
  }
  void serviceConnectionTerminalShouldEstablishConnectionResponseHandler(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef& metadata,
      ResponseHandler handler) override {
    asked.push_back(metadata);
    // The question is recorded either way, but here the handler is kept uncalled, which leaves the
    // invitation open until the test calls it or it expires.
    if (answer == Answer::Never) return pendingAnswers.push_back(std::move(handler));
    // Answers inside the callback, before the terminal gets control back.
    handler(answer == Answer::Accept);
  }
  bool serviceConnectionTerminalShouldTrustVorelID(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&,
                                                   const std::string& vorelID) override {
    return trusted.count(vorelID) > 0;
  }
  void serviceConnectionTerminalReceivedRejectionWithMetadataError(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef& metadata,
      const PFErrorRef& error) override {
    rejections.emplace_back(metadata, error);
  }
  void serviceConnectionTerminalTimedOutOnInvitationWithMetadata(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&,
      const KXTRelayonServiceConnectionMetadataRef& metadata) override {
    timedOut.push_back(metadata);
  }
};
