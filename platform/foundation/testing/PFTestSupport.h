#pragma once
// Shared test fixtures: a temporary LESSONARY_HOME and run-loop helpers.

#include <functional>
#include <string>

// Points LESSONARY_HOME at a fresh temporary folder for its life, then
// removes the folder and restores the old value.
class PFTestHome {
 public:
  PFTestHome();
  ~PFTestHome();
  PFTestHome(const PFTestHome&) = delete;
  PFTestHome& operator=(const PFTestHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// Runs the main loop until `predicate` holds, for at most `timeoutSeconds` of
// wall time (a bound, not a wait: the predicate ends it). The default is
// generous: it only matters when a test fails, and a sanitizer build started
// as a child process can take ten seconds to come up on a loaded machine.
bool PFRunMainLoopUntil(const std::function<bool()>& predicate, double timeoutSeconds = 60.0);
