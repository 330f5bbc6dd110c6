// Where the page transfers report their progress: the window's gauge, a terminal progress bar.
#pragma once

namespace vemrak {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual long Progress() const = 0;
  virtual void SetProgress(long value) = 0;
  // A maximum of 0 is ignored by the gauge; the transfers pass the page count as it is.
  virtual void SetMaxValue(long value) = 0;
};

}  // namespace vemrak
