#include "ui/main_form.h"

#include <QCoreApplication>
#include <QFont>
#include <QShortcut>
#include <exception>
#include <optional>

#include "core/image/memory_image.h"
#include "core/screen/bitmap_file.h"
#include "core/screen/screen_capture.h"
#include "core/screen/test_pattern.h"
#include "platform/rtl/application.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/random.h"
#include "ui/busy_window.h"

namespace {

constexpr int kClientWidth = 329;
constexpr int kClientHeight = 150;

// The load's message box sits inside the operation, with the port and session still held.
class WriteErrorBox final : public vemrak::LoadObserver {
 public:
  WriteErrorBox(Dialogs& dialogs, QWidget* parent) : dialogs_(dialogs), parent_(parent) {}
  void OnWriteError(const vemrak::LoadOutcome& /*outcome*/) override {
    dialogs_.ShowWriteError(parent_);
  }

 private:
  Dialogs& dialogs_;
  QWidget* parent_;
};

QPushButton* NewButton(QWidget* parent, const char* caption, QRect geometry) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setGeometry(geometry);
  return button;
}

QLabel* NewLabel(QWidget* parent, const char* caption, QRect geometry) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setGeometry(geometry);
  return label;
}

}  // namespace

TForm1::TForm1(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs) {
  CreateControls();
  commands_.SetGauge(CGauge1);
  WireEvents();
  // Program files are read with "." as the decimal separator whatever the locale says; the
  // number conversion of the run-time library always does so. The test pattern draws from here.
  rtl::Randomize();
}

void TForm1::CreateControls() {
  setWindowTitle(QStringLiteral("Vemrak2 protocol loader"));
  setFixedSize(kClientWidth, kClientHeight);
  QFont font;
  // Liberation Sans keeps Tahoma's narrow widths closer than DejaVu Sans, so the captions fit
  // the design's boxes ("M/V:" in 22 pixels).
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  font.setPixelSize(11);
  setFont(font);

  Button1 = NewButton(this, "Reset Comm", {8, 56, 75, 25});
  CGauge1 = new TCGauge(this);
  CGauge1->setGeometry(8, 8, 313, 28);
  Button2 = NewButton(this, "Erase", {120, 56, 75, 25});
  Button3 = NewButton(this, "Load Files", {240, 56, 75, 25});
  Timer1 = new QTimer(this);
  Timer1->setInterval(vemrak::kPollInterval);
  Button4 = NewButton(this, "Button4", {0, 0, 57, 19});
  Label1 = NewLabel(this, "S/N:", {8, 88, 21, 13});
  Label2 = NewLabel(this, "M/V:", {8, 120, 22, 13});
  Label4 = NewLabel(this, "N/A", {32, 120, 18, 13});
  Edit1 = new QLineEdit(QStringLiteral("N/A"), this);
  Edit1->setGeometry(32, 88, 289, 25);
  Edit1->setReadOnly(true);
  Edit1->setFrame(false);
  // The field sits on the window's face like a label, but its text can be selected and copied.
  Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  Edit1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Edit1->setTextMargins(0, 0, 0, 0);
  Button5 = NewButton(this, "Button5", {160, 120, 75, 25});
  Image1 = new QLabel(this);
  Image1->setGeometry(0, 129, kClientWidth, 21);
  Image1->setScaledContents(true);

  for (QPushButton* button : {Button1, Button2, Button3})
    button->setEnabled(false);
  for (QWidget* hidden : {static_cast<QWidget*>(Button4), static_cast<QWidget*>(Button5),
                          static_cast<QWidget*>(Image1)})
    hidden->hide();
  Label4->adjustSize();

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, Button4);
  setTabOrder(Button4, Edit1);
  setTabOrder(Edit1, Button5);
}

void TForm1::WireEvents() {
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  // The capture has no button on the window; a keyboard shortcut reaches it.
  auto* capture = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")), this);
  connect(capture, &QShortcut::activated, this, &TForm1::Button5Click);
  Timer1->start();
}

void TForm1::Guarded(const std::function<void()>& handler) {
  std::string message;
  try {
    handler();
    return;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
  }
  // Whatever the failed handler held is released by now, so the poll finds the port closed.
  const std::string title =
      rtl::ApplicationTitle(QCoreApplication::applicationFilePath().toStdString());
  dialogs_.ShowError(this, rtl::ErrorBoxText(message), title);
}

void TForm1::Button1Click() {
  Guarded([this] {
    BusyWindow busy(*this);
    programming_.ResetCommunication(poll_.DeviceIndex());
  });
}

void TForm1::Button2Click() {
  Guarded([this] {
    BusyWindow busy(*this);
    programming_.Erase(poll_.DeviceIndex());
  });
}

void TForm1::Button3Click() {
  Guarded([this] {
    const auto files = dialogs_.AskProgramFiles(this);
    if (!files) return;
    // The load runs without processing events, so the area the dialog covered is drawn now,
    // directly, or it stays blank until the load ends.
    repaint();
    BusyWindow busy(*this);
    WriteErrorBox box(dialogs_, this);
    programming_.LoadFiles(poll_.DeviceIndex(), *files, box);
  });
}

void TForm1::Timer1Timer() {
  Guarded([this] { poll_.Tick(*this); });
}

void TForm1::Button4Click() {
  Guarded([this] {
    const auto files = dialogs_.AskProgramFiles(this);
    if (files) vemrak::BuildImageOnly(*files);
  });
}

void TForm1::Button5Click() {
  Guarded([this] {
    std::optional<QImage> picture;
    {
      BusyWindow busy(*this);
      picture = vemrak::CaptureScreen(link_, commands_, poll_.DeviceIndex());
    }
    if (!picture) return;
    SetPicture(*picture);
    const auto chosen = dialogs_.AskPictureFile(this, lastPictureName_);
    if (!chosen) return;
    lastPictureName_ = vemrak::BitmapFileName(QString::fromStdString(*chosen)).toStdString();
    vemrak::SavePictureFile(picture_, QString::fromStdString(lastPictureName_));
  });
}

void TForm1::Button6Click() {
  Guarded([this] { SetPicture(vemrak::RenderTestPattern(vemrak::RandomTestFrame())); });
}

void TForm1::SetPicture(const QImage& picture) {
  picture_ = picture;
  Image1->setPixmap(QPixmap::fromImage(picture_));
}

void TForm1::SetOperationsEnabled(bool enabled) {
  Button1->setEnabled(enabled);
  Button2->setEnabled(enabled);
  Button3->setEnabled(enabled);
}

void TForm1::SetVersionText(const std::string& text) {
  Label4->setText(QString::fromStdString(text));
  Label4->adjustSize();
}

void TForm1::SetSerialText(const std::string& text) {
  Edit1->setText(QString::fromStdString(text));
}
