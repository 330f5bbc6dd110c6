// A window that holds the port for an operation runs it without processing events, so a click
// made meanwhile would wait and run once the operation ends: an Erase clicked during a load would
// wipe what was just loaded. While a BusyWindow lives, the cursor shows the window busy, and the
// clicks and keys that reached the window are dropped when it ends instead of running after it.
#pragma once

#include <QObject>
#include <QWidget>

class BusyWindow final : public QObject {
 public:
  explicit BusyWindow(QWidget& window);
  // Hands the input that arrived meanwhile to the filter, which drops it, then ends.
  ~BusyWindow() override;
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
};
