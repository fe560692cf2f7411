#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/publish/Publish.h"
#include "platform/publish/tests/Recorder.h"

using namespace pub;

TEST(Subject, SmokeCompiles) {
  PassthroughSubject<int> subject;
  std::vector<int> got;
  auto token = subject.map([](int v) { return v * 2; }).filter([](int v) { return v > 2; }).sink([&](int v) { got.push_back(v); });
  subject.send(1);
  subject.send(2);
  EXPECT_EQ(got, (std::vector<int>{4}));
}
