/*
 * Keeps a progress value clamped between a fixed minimum of 0 and a settable maximum, and repaints
 * the gauge at once only when the whole percentage changes. Painting draws a black frame, a white
 * field, the navy bar and the percentage text.
 */
#include "ui/cgauge.h"

#include <QPainter>
#include <algorithm>

TCGauge::TCGauge(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int TCGauge::PercentDone() const {
  if (maxValue_ == minValue_) return 0;
  // Integer division rounds down: progress 50 in 0..200 gives 100 × 50 / 200 = 25.
  return static_cast<int>(100 * (progress_ - minValue_) / (maxValue_ - minValue_));
}

void TCGauge::SetProgress(long value) {
  UpdateProgress(value);
}

void TCGauge::SetMaxValue(long value) {
  if (value <= minValue_ || value == maxValue_) return;
  maxValue_ = value;
  // Re-clamps into the new range: progress 150 with a new maximum of 100 becomes 100.
  UpdateProgress(progress_);
  repaint();
}

void TCGauge::UpdateProgress(long value) {
  const int before = PercentDone();
  progress_ = std::clamp(value, minValue_, maxValue_);
  if (PercentDone() != before) repaint();
}

void TCGauge::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(rect(), Qt::black);
  painter.fillRect(inner, Qt::white);
  const int filled = inner.width() * PercentDone() / 100;
  const QRect bar(inner.left(), inner.top(), filled, inner.height());
  painter.fillRect(bar, QColor(0, 0, 128));

  // The text is navy over the white part and white over the bar, so it reads everywhere.
  const QString text = QString::number(PercentDone()) + "%";
  painter.setFont(font());
  painter.setClipRect(inner);
  painter.setPen(QColor(0, 0, 128));
  painter.drawText(inner, Qt::AlignCenter, text);
  // The second pass is clipped to the bar, so the white text shows only over the filled part.
  painter.setClipRect(bar);
  painter.setPen(Qt::white);
  painter.drawText(inner, Qt::AlignCenter, text);
}
