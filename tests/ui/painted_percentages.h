// Records the percentage a gauge shows each time it is painted, so a test can see what the user
// saw while an operation kept the event loop busy.
#pragma once

#include <QEvent>
#include <QObject>
#include <vector>

#include "ui/cgauge.h"

namespace vemrak::testing {

class PaintedPercentages final : public QObject {
 public:
  explicit PaintedPercentages(TCGauge& gauge) : gauge_(gauge) { gauge.installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) seen.push_back(gauge_.PercentDone());
    return QObject::eventFilter(watched, event);
  }

  std::vector<int> seen;

 private:
  TCGauge& gauge_;
};

}  // namespace vemrak::testing
