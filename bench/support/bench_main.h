// The summary table that every benchmark program adds its figures to, and the programs' common
// main(). A figure names a run and one of its counters; the run's label says what input the
// benchmark generated for it.
#pragma once

#include <optional>
#include <string>

namespace vemrak::bench {

struct Figure {
  // The run as Google Benchmark names it, without suffixes such as "/iterations:1".
  std::string run;
  // One of the run's user counters, or empty for the CPU time of one iteration in seconds.
  std::string counter;
  std::string title;
  std::string unit;
  // The counter's value times this is shown in `unit`.
  double scale = 1.0;
  // The target, in `unit`; without one the figure is shown for information.
  std::optional<double> atMost;
  // Shown beside the target, for example what the figure compares with.
  std::string note;
};

// Returns true, so that a namespace-scope constant can register figures where the benchmark is.
bool AddFigure(std::string run, std::string counter, std::string title, std::string unit,
               double scale = 1.0, std::optional<double> atMost = std::nullopt,
               std::string note = {});

}  // namespace vemrak::bench
