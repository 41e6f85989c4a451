// A cover sink for tests of a build's ends: it records what it is told, and
// throws TestError at a chosen call to Put or from Finish, to see what a
// build does with a sink that fails.
#ifndef TESSARY_TESTING_RECORDING_SINK_H_
#define TESSARY_TESTING_RECORDING_SINK_H_

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <vector>

#include "tessary/cover.h"

namespace tessary::test_sinks {

struct TestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Put number put_throws (from 1; 0: none) throws, and so does Finish when
// finish_throws says so. Every batch must hold codes.
class RecordingSink final : public CoverSink {
 public:
  explicit RecordingSink(int put_throws = 0, bool finish_throws = false)
      : put_throws_(put_throws), finish_throws_(finish_throws) {}

  void Put(std::span<const CellCode> codes) override {
    EXPECT_FALSE(codes.empty());
    if (++puts == put_throws_) throw TestError("sink");
    codes_.insert(codes_.end(), codes.begin(), codes.end());
  }
  void Finish(bool complete_build) override {
    ++finishes;
    complete = complete_build;
    if (finish_throws_) throw TestError("finish");
  }

  std::vector<CellCode> codes_;
  int puts = 0;
  int finishes = 0;
  bool complete = false;

 private:
  int put_throws_;
  bool finish_throws_;
};

}  // namespace tessary::test_sinks

#endif  // TESSARY_TESTING_RECORDING_SINK_H_
