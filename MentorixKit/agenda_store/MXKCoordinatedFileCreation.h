#pragma once
// Coordinated copy, move and duplicate that never overwrite: each pair is
// tried with its own destination first; when that name is taken (the
// file-exists error) it is tried again, in the next pass, under the next
// candidate name of its collision strategy, until it succeeds, fails
// otherwise, or has used its 200 candidates. All pairs of a pass go to the
// file system in one coordinated call. Completions run once, on the thread
// the primitives complete on (the main queue); with nothing to do, at once.
//
// Success answers the pairs carried out, with the destinations finally used.
// A failure never hides what happened: every error this answers carries,
// under MXKCompletedFileActionPairsErrorKey, the pairs that were carried out
// before it (they stay where they are; nothing is rolled back) and, under
// MXKDroppedFileActionPairsErrorKey, the pairs that were never carried out
// without an error of their own (pending when a pass failed as a whole, or
// given before a later pair with the same source). Pairs that failed are
// LessonaryKit's error 29 with their errors by source URL under
// "LSKPartialErrorsByItemIdentifier"; a pass that fails as a whole keeps its
// domain and code.
//
// Also here: touching a marker file, which writes it without ever replacing
// an existing one.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "MentorixKit/agenda_store/MXKFileNameGeneration.h"
#include "MentorixKit/core/files/MXKFileActionPair.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFURL.h"

class MXKFileSystemPrimitives;

// Arrays of {"SourceURL": URL, "DestinationURL": URL}.
inline constexpr const char* MXKCompletedFileActionPairsErrorKey = "MXKCompletedFileActionPairs";
inline constexpr const char* MXKDroppedFileActionPairsErrorKey = "MXKDroppedFileActionPairs";
inline constexpr const char* MXKFileActionPairSourceURLKey = "SourceURL";
inline constexpr const char* MXKFileActionPairDestinationURLKey = "DestinationURL";

using MXKFileActionPairRef = std::shared_ptr<MXKFileActionPair>;
using MXKFileActionPairsCompletion = std::function<void(PFResult<std::vector<MXKFileActionPairRef>>)>;
using MXKDuplicatedURLsCompletion = std::function<void(PFResult<std::map<PFURL, PFURL>>)>;

// Candidate destinations for `destination`: its folder plus each candidate
// base name of the strategy with the destination's path extension.
class MXKCollisionAttemptSequence {
 public:
  MXKCollisionAttemptSequence(const PFURL& destination, MXKFileNameGeneration::CollisionStrategy strategy);
  std::optional<PFURL> next();

 private:
  PFURL folder_;
  std::string extension_;
  bool isDirectory_;
  MXKFileNameGeneration::SequenceRef names_;
};

std::shared_ptr<MXKCollisionAttemptSequence> mxk_collisionAttemptSequence(
    const PFURL& destination, MXKFileNameGeneration::CollisionStrategy strategy);

void mxk_coordinateCopyWithCollisionStrategy(const std::shared_ptr<MXKFileSystemPrimitives>& fileSystem,
                                             const std::vector<MXKFileActionPairRef>& pairs,
                                             MXKFileNameGeneration::CollisionStrategy strategy,
                                             MXKFileActionPairsCompletion completion);
void mxk_coordinateMoveWithCollisionStrategy(const std::shared_ptr<MXKFileSystemPrimitives>& fileSystem,
                                             const std::vector<MXKFileActionPairRef>& pairs,
                                             MXKFileNameGeneration::CollisionStrategy strategy,
                                             MXKFileActionPairsCompletion completion);
// Copies each item into its own folder under the first free "copy" name;
// answers each URL with the URL of its copy (a URL given twice is copied once).
void mxk_duplicateURLs(const std::shared_ptr<MXKFileSystemPrimitives>& fileSystem, const std::vector<PFURL>& urls,
                       MXKDuplicatedURLsCompletion completion);

// Writes the data (atomically) when nothing is at the URL; when a file is
// there, keeps its contents and sets its modification date to now.
PFStatus mxk_touchItemAtURLWithData(const std::shared_ptr<MXKFileSystemPrimitives>& fileSystem, const PFURL& url,
                                    const PFData& data);
