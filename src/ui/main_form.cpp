#include "ui/main_form.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QShortcut>
#include <QStringList>
#include <QTime>
#include <algorithm>
#include <exception>
#include <optional>

#include "core/image/image_place_text.h"
#include "core/image/load_screening.h"
#include "core/image/image_summary.h"
#include "core/image/memory_image.h"
#include "core/image/row_counts.h"
#include "core/programming/load_text.h"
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

// Polls without a loader (half a second each) before the status says where to look.
constexpr int kTicksBeforeNoLoaderHint = 6;
// The first findings of each refused file that the refusal box shows; the rest are counted.
constexpr std::size_t kFindingsShown = 3;

// The advice a failed load gives to erase the instrument, in the window's terms.
std::string EraseInTheWindow() {
  return QCoreApplication::translate("TForm1", "the Erase button").toStdString();
}

// What a failed load explains behind its box: how far it came, where the read-back differs in
// the files' terms, and what to do; as 'vemrak2 load' says it.
std::string LoadFailureDetails(const vemrak::LoadOutcome& outcome, int deviceIndex,
                               const std::vector<std::string>& files) {
  const vemrak::BytePlace place =
      outcome.difference.differs
          ? vemrak::PlaceInImage(outcome.image, outcome.difference.firstOffset, files)
          : vemrak::BytePlace{};
  return vemrak::LoadFailureText(outcome, deviceIndex, place, EraseInTheWindow());
}

// The load's message box sits inside the operation, with the port and session still held.
class WriteErrorBox final : public vemrak::LoadObserver {
 public:
  WriteErrorBox(Dialogs& dialogs, QWidget* parent, int deviceIndex,
                const std::vector<std::string>& files)
      : dialogs_(dialogs), parent_(parent), deviceIndex_(deviceIndex), files_(files) {}
  void OnWriteError(const vemrak::LoadOutcome& outcome) override {
    dialogs_.ShowWriteError(parent_, LoadFailureDetails(outcome, deviceIndex_, files_));
  }

 private:
  Dialogs& dialogs_;
  QWidget* parent_;
  int deviceIndex_;
  const std::vector<std::string>& files_;
};

QString FileNames(const std::vector<std::string>& files) {
  QStringList names;
  for (const std::string& file : files)
    names << QFileInfo(QString::fromStdString(file)).fileName();
  return names.join(QStringLiteral(", "));
}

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
  Label5 = new QLabel(this);
  Label5->setGeometry(8, 135, 313, 14);
  Label5->setTextFormat(Qt::PlainText);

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
  Label5->setFocusPolicy(Qt::NoFocus);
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
  std::string details;
  try {
    handler();
    return;
  } catch (const rtl::Exception& error) {
    message = error.what();
    // Where in a program file, as 'vemrak2' names it, so that an editor finds the line.
    const rtl::ErrorLocation& where = error.Location();
    if (where.line > 0)
      details = where.file + ":" + std::to_string(where.line) + ": " +
                (where.field >= 0
                     ? "column " + std::to_string(where.field + 1) + " (" + where.fieldName + "): "
                     : std::string()) +
                rtl::ErrorBoxText(message);
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
  }
  // Whatever the failed handler held is released by now, so the poll finds the port closed.
  const std::string title =
      rtl::ApplicationTitle(QCoreApplication::applicationFilePath().toStdString());
  dialogs_.ShowError(this, rtl::ErrorBoxText(message), title, details);
}

void TForm1::ShowStatus(const QString& text) {
  status_ = text;
  hintShown_ = false;
  Label5->setToolTip(text);
  Label5->setText(Label5->fontMetrics().elidedText(text, Qt::ElideRight, Label5->width()));
}

void TForm1::Button1Click() {
  Guarded([this] {
    BusyWindow busy(*this);
    const vemrak::CommandOutcome outcome = programming_.ResetCommunication(poll_.DeviceIndex());
    ShowStatus(outcome.sent ? tr("Communication reset")
                            : tr("Reset Comm failed: the loader did not answer"));
  });
}

void TForm1::Button2Click() {
  Guarded([this] {
    BusyWindow busy(*this);
    const vemrak::CommandOutcome outcome = programming_.Erase(poll_.DeviceIndex());
    ShowStatus(outcome.sent ? tr("Erased") : tr("Erase failed: the loader did not answer"));
  });
}

bool TForm1::AcceptedForLoad(const std::vector<std::string>& files, std::size_t& warnings) {
  warnings = 0;
  // A file that cannot be read, or an image that would not fit, is the load's own to refuse with
  // the standard error box before anything is written, as it always was; counting rows costs
  // little memory where checking a huge file would cost much.
  std::vector<vemrak::RowCounts> counts;
  try {
    for (const std::string& file : files)
      counts.push_back(vemrak::CountProgramRows(file));
  } catch (const rtl::EFOpenError&) {
    return true;
  } catch (const rtl::EReadError&) {
    return true;
  } catch (const rtl::Exception&) {
    // A row the counting stops at is the checks' to name.
  }
  if (counts.size() == files.size() &&
      !vemrak::SummarizeImage(counts, vemrak::kOfflinePageSize).limitProblem.empty())
    return true;
  const vemrak::LoadScreening screening = vemrak::ScreenFilesForLoad(files, false);
  for (const vemrak::FileCheck& check : screening.checks) {
    warnings += check.findings.size();
    for (const vemrak::Finding& finding : check.findings)
      if (finding.code == "cannot-read") return true;
  }
  if (!screening.Refused()) return true;
  std::string text =
      tr("%n file(s) of %1 would not load as meant; nothing has been sent to the instrument.",
         nullptr, static_cast<int>(screening.refusedFiles))
          .arg(files.size())
          .toStdString() +
      "\n";
  for (const vemrak::FileCheck& check : screening.checks) {
    std::vector<const vemrak::Finding*> refusing;
    for (const vemrak::Finding& finding : check.findings)
      if (vemrak::RefusesLoad(finding, false)) refusing.push_back(&finding);
    for (std::size_t i = 0; i < std::min(kFindingsShown, refusing.size()); ++i)
      text += "\n" + vemrak::FindingLine(check.path, *refusing[i]);
    if (refusing.size() > kFindingsShown)
      text += "\n" + tr("... and %n more in %1 ('vemrak2 check' lists them all)", nullptr,
                        static_cast<int>(refusing.size() - kFindingsShown))
                         .arg(QFileInfo(QString::fromStdString(check.path)).fileName())
                         .toStdString();
  }
  if (dialogs_.AskLoadAnyway(this, text)) return true;
  ShowStatus(tr("Nothing loaded: %n file(s) would not load as meant", nullptr,
                static_cast<int>(screening.refusedFiles)));
  return false;
}

void TForm1::ShowLoadStatus(const vemrak::LoadOutcome& outcome,
                            const std::vector<std::string>& files, std::size_t warnings) {
  using Status = vemrak::LoadOutcome::Status;
  QString text;
  if (outcome.status == Status::kVerified) {
    text = tr("Loaded and verified %n file(s): %1 — %2", nullptr, static_cast<int>(files.size()))
               .arg(FileNames(files), QTime::currentTime().toString(QStringLiteral("HH:mm")));
    if (warnings > 0)
      text += tr(" (%n warning(s): 'vemrak2 check')", nullptr, static_cast<int>(warnings));
  } else if (outcome.status == Status::kPortNotOpened) {
    text = tr("Load failed: the instrument could not be opened");
  } else if (outcome.pagesAcknowledged < outcome.pageCount) {
    text =
        tr("Load failed at page %1 of %2: %3")
            .arg(outcome.pagesAcknowledged + 1)
            .arg(outcome.pageCount)
            .arg(QString::fromStdString(LoadFailureDetails(outcome, poll_.DeviceIndex(), files)));
  } else {
    text =
        tr("Load failed: %1")
            .arg(QString::fromStdString(LoadFailureDetails(outcome, poll_.DeviceIndex(), files)));
  }
  ShowStatus(text);
}

void TForm1::Button3Click() {
  Guarded([this] {
    const auto files = dialogs_.AskProgramFiles(this);
    if (!files) return;
    // The load runs without processing events, so the area the dialog covered is drawn now,
    // directly, or it stays blank until the load ends.
    repaint();
    std::size_t warnings = 0;
    if (!AcceptedForLoad(*files, warnings)) return;
    BusyWindow busy(*this);
    WriteErrorBox box(dialogs_, this, poll_.DeviceIndex(), *files);
    try {
      ShowLoadStatus(programming_.LoadFiles(poll_.DeviceIndex(), *files, box), *files, warnings);
    } catch (const std::exception& error) {
      ShowStatus(
          tr("Load failed: %1").arg(QString::fromStdString(rtl::ErrorBoxText(error.what()))));
      throw;
    }
  });
}

void TForm1::Timer1Timer() {
  Guarded([this] {
    poll_.Tick(*this);
    // The status follows the poll: a loader that comes ends the hint, one that goes ends what
    // the last operation said, and some seconds without one tell where to look.
    const bool present = poll_.DeviceIndex() >= 0;
    if (present != loaderPresent_) {
      loaderPresent_ = present;
      if (!present || hintShown_) ShowStatus({});
    }
    ticksWithoutLoader_ = present ? 0 : ticksWithoutLoader_ + 1;
    if (ticksWithoutLoader_ == kTicksBeforeNoLoaderHint) {
      ShowStatus(tr("No loader answers — run 'vemrak2 doctor'"));
      hintShown_ = true;
    }
  });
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
