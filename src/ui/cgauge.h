// The progress gauge: a horizontal navy bar on white with the percentage done in its middle.
#pragma once

#include <QWidget>

#include "core/link/progress_sink.h"

class TCGauge : public QWidget, public vemrak::ProgressSink {
  Q_OBJECT

 public:
  explicit TCGauge(QWidget* parent = nullptr);

  long Progress() const override { return progress_; }
  // Clamped to the range; the gauge repaints at once when the percentage changes, so it moves
  // while an operation keeps the event loop busy.
  void SetProgress(long value) override;
  // A maximum of 0 (or below the minimum) is ignored and the previous one stays.
  void SetMaxValue(long value) override;
  long MaxValue() const { return maxValue_; }
  long MinValue() const { return minValue_; }
  // 100 x (progress - minimum) / (maximum - minimum), rounded down; 0 for an empty range.
  int PercentDone() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateProgress(long value);

  long minValue_ = 0;
  long maxValue_ = 100;
  long progress_ = 0;
};
