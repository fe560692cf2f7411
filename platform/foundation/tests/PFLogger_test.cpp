/*
 * Checks the logger from two sides: what a capture object records in memory, and the lines that
 * reach standard error. Captures and scoped thresholds change state shared by all loggers, and the
 * innermost capture wins while it lives. To see real lines, a helper points standard error at a
 * temporary file, whose text is complete only once every writer is done. The last tests cover the
 * journal: its line format, and how a descriptor is recognized as its stream.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFObject.h"

namespace {

const PFLogger kLog("com.vorel.lessonary", "General");

// Counts how often it is turned into text.
class CountingObject : public PFObject {
 public:
  std::string description() const override {
    ++descriptions;
    return "counted";
  }
  mutable int descriptions = 0;
};

// Sends standard error to a file for its life and hands back what was written.
class StderrToFile {
 public:
  // The flush sends text already buffered to the old stream before the switch. mkstemp rewrites
  // the X's in the array, so the path is copied only afterwards. dup keeps the real standard error
  // reachable for restore.
  StderrToFile() {
    std::fflush(stderr);
    char name[] = "/tmp/pflogger-XXXXXX";
    fd_ = mkstemp(name);
    path_ = name;
    saved_ = dup(STDERR_FILENO);
    dup2(fd_, STDERR_FILENO);
  }
  ~StderrToFile() {
    restore();
    unlink(path_.c_str());
  }
  std::string finish() {
    // Putting standard error back first flushes the last text into the file before it is read. The
    // file is opened by its path, so unlinking it is left to the destructor.
    restore();
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  // Runs from both finish and the destructor, so a saved_ of -1 marks the work as done and
  // prevents a second close. The flush must come before dup2, or buffered text would land in the
  // real stream.
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(fd_);
    saved_ = -1;
  }
  int fd_ = -1, saved_ = -1;
  std::string path_;
};

}  // namespace

TEST(PFLogger, CapturesFormattedMessagesWithPrivateArgumentsRedacted) {
  PFLogCapture capture;
  kLog.info("%{public}@: Failed to fetch courses: %{private}@", "Controller", "token-s3cr3t");
  kLog.error("code %ld", 42L);
  kLog.debug("%@ then %{public}d", "plain", 7);

  const auto records = capture.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].level, PFLogLevel::Info);
  EXPECT_EQ(records[0].subsystem, "com.vorel.lessonary");
  EXPECT_EQ(records[0].category, "General");
  EXPECT_EQ(records[0].message, "Controller: Failed to fetch courses: <private>");
  EXPECT_EQ(records[1].message, "code 42");
  EXPECT_EQ(records[2].message, "plain then 7");
  EXPECT_FALSE(capture.contains("s3cr3t"));
  EXPECT_TRUE(capture.contains("Failed to fetch"));
  capture.clear();
  EXPECT_TRUE(capture.records().empty());
}

TEST(PFLogger, BelowThresholdNothingIsFormattedOrKept) {
  PFLogCapture capture(PFLogLevel::Error);
  CountingObject object;
  kLog.debug("%@", &object);
  kLog.info("%@", &object);
  EXPECT_EQ(object.descriptions, 0);
  EXPECT_TRUE(capture.records().empty());
  kLog.error("%@", &object);
  EXPECT_EQ(object.descriptions, 1);
  EXPECT_EQ(capture.records().size(), 1u);

  // The newer capture governs while both are alive, and None stops even a fault before its
  // argument is described, so the count stays at 1.
  PFLogCapture silent(PFLogLevel::None);
  kLog.fault("%@", &object);
  EXPECT_EQ(object.descriptions, 1);
  EXPECT_TRUE(silent.records().empty());
}

TEST(PFLogger, NestedCapturesRestoreTheOuterOne) {
  PFLogCapture outer;
  {
    PFLogCapture inner(PFLogLevel::Info);
    kLog.debug("dropped");
    kLog.info("inner");
    EXPECT_EQ(inner.records().size(), 1u);
  }
  kLog.debug("outer");
  // Exactly one record means that "inner" went to the inner capture alone, not to both.
  ASSERT_EQ(outer.records().size(), 1u);
  EXPECT_EQ(outer.records()[0].message, "outer");
}

TEST(PFLogger, LevelNames) {
  EXPECT_EQ(PFLogger::levelNamed("debug"), PFLogLevel::Debug);
  EXPECT_EQ(PFLogger::levelNamed("info"), PFLogLevel::Info);
  EXPECT_EQ(PFLogger::levelNamed("error"), PFLogLevel::Error);
  EXPECT_EQ(PFLogger::levelNamed("fault"), PFLogLevel::Fault);
  EXPECT_EQ(PFLogger::levelNamed("verbose"), std::nullopt);
  EXPECT_EQ(PFLogger::levelNamed(""), std::nullopt);
}

TEST(PFLogger, WritesOneLinePerMessageToStandardError) {
  PFScopedLogThreshold threshold(PFLogLevel::Debug);
  StderrToFile redirect;
  const PFLogger log("com.vorel.lessonary", "Operation");
  log.info("user %{private}@ sent \"%{public}@\"", "alice", "a\nforged line\r\x01");
  log.debug("second");
  const std::string text = redirect.finish();

  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (\w+) com\.vorel\.lessonary/Operation: (.*))");
  std::istringstream in(text);
  std::vector<std::pair<std::string, std::string>> lines;
  // A line break let through raw would split the message, and its second half would fail the
  // pattern for lacking a time and level. Escaped, it becomes a backslash and a letter within one
  // line.
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    lines.emplace_back(m[1], m[2]);
  }
  const std::vector<std::pair<std::string, std::string>> want = {
      {"info", R"(user <private> sent "a\nforged line\r\x01")"}, {"debug", "second"}};
  EXPECT_EQ(lines, want);
}

TEST(PFLogger, LinesFromManyThreadsNeverInterleave) {
  PFScopedLogThreshold threshold(PFLogLevel::Info);
  StderrToFile redirect;
  constexpr int kThreads = 8, kLines = 200;
  const std::string payload(300, 'x');
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) kLog.info("thread %d line %d %@", t, i, payload);
      });
    for (auto& th : threads) th.join();
  }
  std::istringstream in(redirect.finish());
  int count = 0;
  // The pattern depends on the constants above: one digit allows at most 10 threads, and x{300} is
  // the payload's length. A torn line fails to match, and a lost one shows in the count, 8 * 200 =
  // 1600.
  const std::regex line(R"(.* info com\.vorel\.lessonary/General: thread \d line \d+ x{300})");
  for (std::string l; std::getline(in, l); ++count) ASSERT_TRUE(std::regex_match(l, line)) << l;
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(PFLogger, JournalLinesCarryTheLevelsPriorityAndNoTime) {
  struct Case {
    PFLogLevel level;
    const char* line;
  };
  const Case cases[] = {
      {PFLogLevel::Debug, "<7>com.vorel.lessonary/General: a\\nb"},
      {PFLogLevel::Info, "<6>com.vorel.lessonary/General: a\\nb"},
      {PFLogLevel::Error, "<3>com.vorel.lessonary/General: a\\nb"},
      {PFLogLevel::Fault, "<2>com.vorel.lessonary/General: a\\nb"},
  };
  for (const auto& c : cases) {
    // A newline in a message cannot start a line of another priority.
    EXPECT_EQ(PFLogFormatLine(c.level, "com.vorel.lessonary", "General", "a\nb", true), std::string(c.line) + "\n");
  }
}

TEST(PFLogger, OnlyTheStreamJournalStreamNamesIsTheJournal) {
  char path[] = "/tmp/pflogger-journal-XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  struct stat info {};
  ASSERT_EQ(::fstat(file, &info), 0);
  // The setting has the form device:inode, so a matching one can be built from fstat. The unlinked
  // file keeps its inode while the descriptor is open.
  const std::string named = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  const std::string otherInode = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino + 1);
  EXPECT_TRUE(PFLogDescriptorIsJournalStream(file, named.c_str()));
  // Inherited by a program whose standard error went elsewhere, unset, empty, garbled.
  for (const char* setting : {otherInode.c_str(), static_cast<const char*>(nullptr), "", "not-a-stream"})
    EXPECT_FALSE(PFLogDescriptorIsJournalStream(file, setting)) << (setting ? setting : "(unset)");
  ::close(file);
  // The descriptor is closed now, so the setting that matched before must no longer do so.
  EXPECT_FALSE(PFLogDescriptorIsJournalStream(file, named.c_str()));
}
