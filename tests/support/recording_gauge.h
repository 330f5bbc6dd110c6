// A progress sink that behaves like the window's gauge (a maximum of 0 is ignored) and remembers
// every value it was given.
#pragma once

#include <vector>

#include "core/link/progress_sink.h"

namespace vemrak::testing {

class RecordingGauge : public ProgressSink {
 public:
  long Progress() const override { return progress; }
  void SetProgress(long value) override {
    progress = value;
    history.push_back(value);
  }
  void SetMaxValue(long value) override {
    if (value != 0) maxValue = value;
  }

  long progress = 0;
  long maxValue = 100;
  std::vector<long> history;
};

}  // namespace vemrak::testing
