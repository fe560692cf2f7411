/*
 * Copies or moves files to places that may be taken, trying further names until each pair is
 * carried out or fails for good. coordinateFileCreation gives each source its first candidate;
 * coordinatedCreationPass hands the remaining pairs to the file system together, sorts them into
 * created, retried and failed, and calls itself until none remains. One shared state travels
 * through the passes, and its completion receives either the created pairs or an error reporting
 * what was and was not done. mxk_touchItemAtURLWithData stands apart and works without passes.
 */
#include "MentorixKit/agenda_store/MXKCoordinatedFileCreation.h"

#include <cerrno>
#include <string>

#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFURLResources.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

using CoordinatedCreationFunction =
    std::function<void(const std::vector<MXKFileActionPairRef>& pairs, MXKFileSystemPrimitives::Completion completion)>;

// Tells a taken name, which is worth another attempt, from other failures; a null error is not
// one.
bool coordinatedCreationIsFileExists(const PFErrorRef& error) {
  return error && error->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileWriteFileExistsError);
}

// The pair being tried and the sequence that names its next destination. The sequence remembers
// its position, so it is handed on to the next attempt; a new one would offer the names already
// found taken.
struct CoordinatedCreationAttempt {
  MXKFileActionPairRef pair;
  std::shared_ptr<MXKCollisionAttemptSequence> candidates;
};

// What one operation carries from pass to pass; keys are source URLs'
// absolute strings, as in the partial-failure report of the primitives.
struct CoordinatedCreationState {
  // Holds one attempt per source, ordered by the source's string, so pairs go out in that order
  // and not in the caller's.
  std::map<std::string, CoordinatedCreationAttempt> remaining;
  std::vector<MXKFileActionPairRef> created;
  PFValue::Dictionary errors;
  // Earlier pairs that gave way to a later pair of the same source. They show up in the report of
  // a failure, while a success does not mention them.
  std::vector<MXKFileActionPairRef> dropped;
  CoordinatedCreationFunction create;
  MXKFileActionPairsCompletion completion;
};

PFValue::Array coordinatedCreationPairForms(const std::vector<MXKFileActionPairRef>& pairs) {
  PFValue::Array forms;
  forms.reserve(pairs.size());
  for (const auto& pair : pairs)
    forms.emplace_back(PFValue::Dictionary{{MXKFileActionPairSourceURLKey, PFValue(pair->sourceURL())},
                                           {MXKFileActionPairDestinationURLKey, PFValue(pair->destinationURL())}});
  return forms;
}

// The error with the report of what was and was not carried out added to its user info.
PFErrorRef coordinatedCreationReport(const PFErrorRef& error, const CoordinatedCreationState& state,
                                     const std::vector<MXKFileActionPairRef>& alsoDropped) {
  // Works on a copy: the new error keeps the domain, code and other entries of the given one, and
  // only the two report keys are added or replaced.
  auto userInfo = error->userInfo();
  auto dropped = state.dropped;
  dropped.insert(dropped.end(), alsoDropped.begin(), alsoDropped.end());
  userInfo.insert_or_assign(MXKCompletedFileActionPairsErrorKey, coordinatedCreationPairForms(state.created));
  userInfo.insert_or_assign(MXKDroppedFileActionPairsErrorKey, coordinatedCreationPairForms(dropped));
  return PFError::errorWithDomain(error->domain(), error->code(), std::move(userInfo));
}

// The errors by source URL of a partial-failure report, or nothing when the
// report does not hold a map from URL to error.
std::optional<std::map<std::string, PFErrorRef>> coordinatedCreationPartialErrors(const PFErrorRef& error) {
  if (!error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPartialFailure)) return std::nullopt;
  auto* map = error->userInfoValue(LSKPartialErrorsByItemIdentifierKey).dictionaryValue();
  if (!map) return std::nullopt;
  std::map<std::string, PFErrorRef> errors;
  for (const auto& [key, value] : *map) {
    auto itemError = value.objectAs<PFError>();
    // A single unreadable entry discards the whole report. Pairs that a report does not name are
    // taken as created, so skipping the entry would count a failed pair as a success.
    if (!itemError || !PFURL::URLWithString(key)) return std::nullopt;
    errors.emplace(key, std::move(itemError));
  }
  return errors;
}

void coordinatedCreationPass(const std::shared_ptr<CoordinatedCreationState>& state) {
  // Nothing is left to try, so the operation ends here. A call without any usable pair comes
  // straight to this point and succeeds with an empty list.
  if (state->remaining.empty()) {
    auto completion = std::move(state->completion);
    // One failed source makes the whole operation a partial failure, even when others were
    // created; those are listed in the report.
    if (!state->errors.empty()) {
      auto failure = LSKErrorWithCodeAndUserInfo(LSKErrorPartialFailure,
                                                 {{LSKPartialErrorsByItemIdentifierKey, PFValue(state->errors)}});
      return completion(coordinatedCreationReport(failure, *state, {}));
    }
    return completion(std::move(state->created));
  }
  std::vector<MXKFileActionPairRef> pairs;
  pairs.reserve(state->remaining.size());
  for (const auto& [source, attempt] : state->remaining) pairs.push_back(attempt.pair);
  // The callback holds the state strongly, which keeps it alive while the file system works.
  state->create(pairs, [state](PFErrorRef error) {
    // Emptied before the answer is sorted, so that the next pass receives only the pairs put back
    // for another name.
    auto current = std::move(state->remaining);
    state->remaining.clear();
    // Starts with every pair of the pass. Those named in the error report are taken out, and
    // whatever is left was carried out.
    std::map<std::string, MXKFileActionPairRef> pending;
    for (const auto& [source, attempt] : current) pending.emplace(source, attempt.pair);
    if (error) {
      auto partial = coordinatedCreationPartialErrors(error);
      if (!partial) {
        // The pass failed as a whole: none of its pairs was carried out.
        std::vector<MXKFileActionPairRef> notCarriedOut;
        for (const auto& [source, pair] : pending) notCarriedOut.push_back(pair);
        auto completion = std::move(state->completion);
        return completion(coordinatedCreationReport(error, *state, notCarriedOut));
      }
      for (const auto& [source, itemError] : *partial) {
        auto attempt = current.find(source);
        std::optional<PFURL> candidate;
        // Only a taken name is retried, and only for a source of this pass. Other errors are
        // final, as is a taken name when the sequence has run out.
        if (coordinatedCreationIsFileExists(itemError) && attempt != current.end())
          candidate = attempt->second.candidates->next();
        if (candidate) {
          // The source stays the same and only the destination changes, so the entry keeps its key
          // in the next pass.
          auto next = std::make_shared<MXKFileActionPair>(attempt->second.pair->sourceURL(), *candidate);
          state->remaining.emplace(source, CoordinatedCreationAttempt{std::move(next), attempt->second.candidates});
        } else {
          // An error for a source that was not in this pass is recorded too, and so makes the
          // operation fail.
          state->errors.insert_or_assign(source, PFErrorValue(itemError));
        }
        pending.erase(source);
      }
    }
    // With three pairs sent, one name taken and one write refused, one pair is created here, one
    // waits in `remaining` and one stands in `errors`.
    for (auto& [source, pair] : pending) state->created.push_back(std::move(pair));
    // Each round either settles a pair or uses up one of its names.
    coordinatedCreationPass(state);
  });
}

void coordinateFileCreation(const std::vector<MXKFileActionPairRef>& pairs,
                            MXKFileNameGeneration::CollisionStrategy strategy, CoordinatedCreationFunction create,
                            MXKFileActionPairsCompletion completion) {
  auto state = std::make_shared<CoordinatedCreationState>();
  state->create = std::move(create);
  state->completion = std::move(completion);
  for (const auto& given : pairs) {
    if (!given) continue;
    auto candidates = mxk_collisionAttemptSequence(given->destinationURL(), strategy);
    auto first = candidates->next();
    if (!first) continue;
    const std::string source = given->sourceURL().absoluteString();
    if (auto earlier = state->remaining.find(source); earlier != state->remaining.end()) {
      // One source goes to one place: the later pair wins. A different
      // earlier pair is reported if the operation fails, and logged.
      if (!earlier->second.pair->isEqual(*given)) {
        mxk_lessonaryGeneral().info("Dropping %@ for the later pair of the same source", earlier->second.pair->description());
        state->dropped.push_back(earlier->second.pair);
      }
      // The earlier entry has to go first, because emplace leaves an existing key untouched and
      // the later pair would be lost.
      state->remaining.erase(earlier);
    }
    state->remaining.emplace(
        source, CoordinatedCreationAttempt{std::make_shared<MXKFileActionPair>(given->sourceURL(), *first), candidates});
  }
  coordinatedCreationPass(state);
}

}  // namespace

MXKCollisionAttemptSequence::MXKCollisionAttemptSequence(const PFURL& destination,
                                                         MXKFileNameGeneration::CollisionStrategy strategy)
    : folder_(destination.URLByDeletingLastPathComponent()),
      extension_(destination.pathExtension()),
      isDirectory_(destination.hasDirectoryPath()) {
  std::string base = destination.lastPathComponent();
  // Takes off the extension and its dot: "Plan.lessonagenda" has 17 characters, and 17 - 12 - 1
  // leaves the 4 of "Plan". The size check keeps the unsigned subtraction from wrapping.
  if (!extension_.empty() && base.size() > extension_.size()) base.resize(base.size() - extension_.size() - 1);
  names_ = MXKFileNameGeneration::fileNameSequenceFor(strategy, base);
}

// Puts the extension back behind each generated name, without a dot when there is none, and keeps
// to the original folder. The answer is empty once the strategy has no more names.
std::optional<PFURL> MXKCollisionAttemptSequence::next() {
  auto name = names_->next();
  if (!name) return std::nullopt;
  return folder_.URLByAppendingPathComponent(extension_.empty() ? *name : *name + "." + extension_, isDirectory_);
}

std::shared_ptr<MXKCollisionAttemptSequence> mxk_collisionAttemptSequence(
    const PFURL& destination, MXKFileNameGeneration::CollisionStrategy strategy) {
  return std::make_shared<MXKCollisionAttemptSequence>(destination, strategy);
}

void mxk_coordinateCopyWithCollisionStrategy(const std::shared_ptr<MXKFileSystemPrimitives>& fileSystem,
                                             const std::vector<MXKFileActionPairRef>& pairs,
                                             MXKFileNameGeneration::CollisionStrategy strategy,
                                             MXKFileActionPairsCompletion completion) {
  coordinateFileCreation(
      pairs, strategy,
      [fileSystem](const std::vector<MXKFileActionPairRef>& pass, MXKFileSystemPrimitives::Completion done) {
        // The captured pointer keeps the file system alive through all the passes.
        fileSystem->coordinateCopyWithActionPairsCompletion(pass, std::move(done));
      },
      std::move(completion));
}

void mxk_coordinateMoveWithCollisionStrategy(const std::shared_ptr<MXKFileSystemPrimitives>& fileSystem,
                                             const std::vector<MXKFileActionPairRef>& pairs,
                                             MXKFileNameGeneration::CollisionStrategy strategy,
                                             MXKFileActionPairsCompletion completion) {
  coordinateFileCreation(
      pairs, strategy,
      [fileSystem](const std::vector<MXKFileActionPairRef>& pass, MXKFileSystemPrimitives::Completion done) {
        fileSystem->coordinateMoveWithActionPairsCompletion(pass, std::move(done));
      },
      std::move(completion));
}

void mxk_duplicateURLs(const std::shared_ptr<MXKFileSystemPrimitives>& fileSystem, const std::vector<PFURL>& urls,
                       MXKDuplicatedURLsCompletion completion) {
  std::vector<MXKFileActionPairRef> pairs;
  pairs.reserve(urls.size());
  // Each URL is its own destination, so the copy lands beside the original with the same extension
  // and the copy strategy provides the name. A URL listed twice is copied once, as one source
  // keeps one pair.
  for (const auto& url : urls) pairs.push_back(std::make_shared<MXKFileActionPair>(url, url));
  mxk_coordinateCopyWithCollisionStrategy(
      fileSystem, pairs, MXKFileNameGeneration::CollisionStrategy::copy,
      [completion = std::move(completion)](PFResult<std::vector<MXKFileActionPairRef>> result) {
        // A single failed copy turns the whole answer into an error; the copies that were made are
        // then found only in its report.
        if (!result.ok()) return completion(result.error());
        std::map<PFURL, PFURL> copies;
        for (const auto& pair : result.value()) copies.insert_or_assign(pair->sourceURL(), pair->destinationURL());
        completion(std::move(copies));
      });
}

PFStatus mxk_touchItemAtURLWithData(const std::shared_ptr<MXKFileSystemPrimitives>& fileSystem, const PFURL& url,
                                    const PFData& data) {
  PFErrorRef error;
  // Asks for a write that does not overwrite, so `data` is meant for a new file only. An existing
  // file keeps its content and just gets a new modification date below.
  if (fileSystem->writeDataToURLOptions(data, url, MXKDataWritingAtomic | MXKDataWritingWithoutOverwriting, &error))
    return PFSuccess();
  // Only a file that already exists leads on to the touch. A failure that brings no error is
  // answered with EIO, so the caller always gets a reason.
  if (!coordinatedCreationIsFileExists(error)) return error ? error : PFError::posixError(EIO);
  // Cleared so that the file-exists error is not returned as the reason for a later step's
  // failure.
  error = nullptr;
  auto resources = fileSystem->resourceValuesForKeysFromURL({PFURLContentModificationDateKey}, url, &error);
  if (!resources) return error ? error : PFError::posixError(EIO);
  auto touched = resources->mutableResources();
  touched->setLastModificationDate(PFDate::now());
  if (!fileSystem->setResourcesOnURL(*touched, url, &error)) return error ? error : PFError::posixError(EIO);
  return PFSuccess();
}
