// The window under a real X server with a window manager: while a load runs after the file
// dialog has closed, every control must stay drawn where the dialog was. Runs under
// run_under_x.sh, which starts Xvfb and the window manager.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <optional>

#include "core/image/program_files.h"
#include "platform/clock.h"
#include "platform/ft_backend.h"
#include "platform/rtl/temp_folder.h"
#include "sim/sim_backend.h"
#include "support/qt_application.h"
#include "ui/dialogs.h"
#include "ui/main_form.h"

namespace vemrak {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kSeed = 5;
// Time for the window manager to map, frame and draw a window.
constexpr std::chrono::milliseconds kSettle{800ms};
constexpr std::chrono::milliseconds kDialogCheck{50ms};
// Focus frames and the like may differ; a window left undrawn differs almost everywhere.
constexpr double kTolerance = 0.05;

void Settle(std::chrono::milliseconds time) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < time.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

// What the screen itself shows where the form is: the X server's pixels, not Qt's own copy.
QImage ScreenPixels(const QWidget& form) {
  const QPoint origin = form.mapToGlobal(QPoint(0, 0));
  return form.screen()
      ->grabWindow(0, origin.x(), origin.y(), form.width(), form.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

double DifferingShare(const QImage& a, const QImage& b, const QRect& ignored) {
  long differing = 0;
  long compared = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (ignored.contains(x, y)) continue;
      ++compared;
      if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    }
  return compared == 0 ? 1.0 : static_cast<double>(differing) / static_cast<double>(compared);
}

// Takes one picture of the screen the first time the gauge paints progress.
class MidLoadGrab final : public QObject {
 public:
  explicit MidLoadGrab(TForm1& form) : form_(form) { form.CGauge1->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !picture && form_.CGauge1->Progress() > 0)
      picture = ScreenPixels(form_);
    return QObject::eventFilter(watched, event);
  }
  std::optional<QImage> picture;

 private:
  TForm1& form_;
};

TEST(WindowDrawnTest, ControlsStayDrawnWhileALoadRuns) {
  testing::EnsureApplication();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under run_under_x.sh";
  ManualClock clock;
  sim::SimBackend instrument{clock};
  ft::ScopedBackend scope{instrument};
  instrument.AddLoader(kSeed);
  const testing::TempFolder folder;
  const std::string program = folder.Write("SURVEY01.SWI", testing::ProgramWithRows(200, 50));
  QtDialogs dialogs;
  TForm1 form{dialogs};
  form.show();
  Settle(kSettle);
  ASSERT_TRUE(form.Button3->isEnabled()) << "the poll found no loader";
  const QImage idle = ScreenPixels(form);

  // Picks the file in the real dialog once the window manager has shown it over the form.
  QTimer picker;
  picker.setInterval(kDialogCheck);
  QObject::connect(&picker, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    picker.stop();
    QTimer::singleShot(kSettle, dialog, [&program, dialog] {
      // Typing the path into the name field is what a user does; selectFile() alone does not
      // reach the accepted list on this dialog.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      name->setText(QString::fromStdString(program));
      static_cast<QDialog*>(dialog)->accept();  // protected in QFileDialog
    });
  });
  picker.start();
  MidLoadGrab grab(form);
  form.Button3Click();

  ASSERT_TRUE(grab.picture.has_value()) << "the gauge never painted progress";
  EXPECT_LT(DifferingShare(idle, *grab.picture, form.CGauge1->geometry()), kTolerance)
      << "the window was not drawn during the load";
}

}  // namespace
}  // namespace vemrak
