// The one window: three operation buttons, the identity fields, the gauge and the poll timer.
// The work behind the buttons is the core's; the window asks, shows and reports.
#pragma once

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "core/poll/device_poll.h"
#include "core/programming/memory_programming.h"
#include "ui/cgauge.h"
#include "ui/dialogs.h"

class TForm1 : public QWidget, private vemrak::PollView {
  Q_OBJECT

 public:
  // `dialogs` answers the file dialogs and message boxes; it must outlive the window.
  explicit TForm1(Dialogs& dialogs, QWidget* parent = nullptr);

  QPushButton* Button1;
  TCGauge* CGauge1;
  QPushButton* Button2;
  QPushButton* Button3;
  QTimer* Timer1;
  QPushButton* Button4;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label4;
  QLineEdit* Edit1;
  QPushButton* Button5;
  QLabel* Image1;
  // One line below the "S/N:" row: what the last operation did, or where to look without a loader.
  QLabel* Label5;

  // The picture last captured or drawn; Image1 holds it, hidden.
  const QImage& Image1Picture() const { return picture_; }
  int DeviceIndex() const { return poll_.DeviceIndex(); }
  bool PortOpen() const { return link_.PortOpen(); }
  // The status line's whole text (the line itself may show it shortened).
  QString StatusText() const { return status_; }
  // Shown until the next operation or the next change of the poll (the demo's start-up says
  // where its simulated memory is kept).
  void ShowStatus(const QString& text);

 public slots:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Timer1Timer();
  void Button4Click();
  void Button5Click();
  // Draws a random screen into Image1; no control of the window is wired to it.
  void Button6Click();

 private:
  void CreateControls();
  void WireEvents();
  // Runs a handler; an error that escapes it is shown in the standard error box.
  void Guarded(const std::function<void()>& handler);
  void SetPicture(const QImage& picture);
  // Runs the checks of 'vemrak2 load' on the files before the port is touched; false when they
  // refuse one and the user keeps Cancel. `warnings` counts the findings of files that go ahead.
  bool AcceptedForLoad(const std::vector<std::string>& files, std::size_t& warnings);
  void ShowLoadStatus(const vemrak::LoadOutcome& outcome, const std::vector<std::string>& files,
                      std::size_t warnings);

  void SetOperationsEnabled(bool enabled) override;
  void SetVersionText(const std::string& text) override;
  void SetSerialText(const std::string& text) override;

  Dialogs& dialogs_;
  vemrak::DeviceLink link_;
  vemrak::LoaderCommands commands_{link_};
  vemrak::DevicePoll poll_{link_, commands_};
  vemrak::MemoryProgramming programming_{link_, commands_};
  QImage picture_;
  std::string lastPictureName_;
  QString status_;
  bool hintShown_ = false;  // the status holds the hint of a missing loader
  bool loaderPresent_ = false;
  int ticksWithoutLoader_ = 0;
};
