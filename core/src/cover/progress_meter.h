// The progress reports of every cover build (CoverProgress): the fraction of the
// grid's area done, at each new whole percent, and again after every
// kStepsPerPoll steps of work within one percent, so that a build that
// spends long in a small part of the grid can still be cancelled.
#ifndef TESSARY_CORE_PROGRESS_METER_H_
#define TESSARY_CORE_PROGRESS_METER_H_

#include <cstdint>

#include "tessary/cover.h"
#include "tessary/grid.h"

namespace tessary {

class ProgressMeter {
 public:
  static constexpr uint64_t kStepsPerPoll = uint64_t{1} << 20;

  ProgressMeter(const CoverProgress& progress, Grid grid)
      : progress_(progress),
        total_(static_cast<double>(grid.Side()) * static_cast<double>(grid.Side())) {}

  // Counts `cells` of the grid as done (those shown as under way become
  // part of them). False once the build is to stop.
  bool AddArea(uint64_t cells) {
    done_ += cells;
    under_way_ = 0;
    return ReportNewPercent();
  }

  // Shows `cells` of a block being built elsewhere as done besides.
  bool ShowUnderWay(uint64_t cells) {
    under_way_ = cells;
    return ReportNewPercent();
  }

  // Counts `steps` of work.
  bool AddSteps(uint64_t steps) {
    steps_ += steps;
    if (steps_ >= kStepsPerPoll) Report();
    return !stopped_;
  }

 private:
  static constexpr int kPercent = 100;

  double Fraction() const { return static_cast<double>(done_ + under_way_) / total_; }

  bool ReportNewPercent() {
    const int percent = static_cast<int>(Fraction() * kPercent);
    if (percent > percent_reported_) {
      percent_reported_ = percent;
      Report();
    }
    return !stopped_;
  }

  void Report() {
    steps_ = 0;
    if (!stopped_ && progress_ && !progress_(Fraction())) stopped_ = true;
  }

  const CoverProgress& progress_;
  const double total_;
  uint64_t done_ = 0;
  uint64_t under_way_ = 0;
  uint64_t steps_ = 0;  // since the last report
  int percent_reported_ = 0;
  bool stopped_ = false;
};

// Takes the area of the blocks done, in cells, and the steps of work spent
// on them (ProgressMeter); false means stop.
class AreaMeter {
 public:
  virtual ~AreaMeter() = default;
  virtual bool Add(uint64_t area) = 0;
  virtual bool AddSteps(uint64_t steps) = 0;
};

// The calling thread's meter: reports to the progress callback.
class ReportingMeter final : public AreaMeter {
 public:
  explicit ReportingMeter(ProgressMeter& meter) : meter_(meter) {}
  bool Add(uint64_t area) override { return meter_.AddArea(area); }
  bool AddSteps(uint64_t steps) override { return meter_.AddSteps(steps); }

 private:
  ProgressMeter& meter_;
};

}  // namespace tessary

#endif  // TESSARY_CORE_PROGRESS_METER_H_
