/*
 * Turns the bytes of a run's progress pipe into whole lines with ProgressLines::Take, and each
 * line into news with ParseProgressLine. Fields are tab-separated and led by their kind.
 */
#include "cli/sets/run_progress.h"

#include <chrono>
#include <sstream>

namespace vemrak::cli {

ProgressNews ParseProgressLine(const std::string& line) {
  ProgressNews news;
  std::istringstream fields(line);
  std::string kind;
  std::getline(fields, kind, '\t');
  if (kind == "time") {
    double seconds = 0;
    if (fields >> seconds) news.seconds = seconds;
    return news;
  }
  if (kind != "progress") return news;
  BarState bar;
  double seconds = 0;
  std::getline(fields, bar.label, '\t');
  // A missing or unreadable number leaves the news empty rather than holding half a bar.
  if (!(fields >> bar.progress >> bar.maxValue >> seconds >> bar.pageBytes)) return news;
  bar.elapsed = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  news.bar = bar;
  return news;
}

// A piece that ends mid-line stays in pending_ until a later call brings its newline.
std::vector<std::string> ProgressLines::Take(const char* bytes, std::size_t count) {
  pending_.append(bytes, count);
  std::vector<std::string> lines;
  for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    lines.push_back(pending_.substr(0, end));
    pending_.erase(0, end + 1);
  }
  return lines;
}

}  // namespace vemrak::cli
