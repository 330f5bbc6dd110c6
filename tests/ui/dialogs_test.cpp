// The real dialogs and boxes, shown on the offscreen platform and answered from a timer the way a
// user would answer them.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <functional>

#include "platform/rtl/temp_folder.h"
#include "support/qt_application.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kModalCheck{10ms};

// Calls `answer` with the first modal window of type T that opens, once.
template <typename T>
void AnswerNextModal(std::function<void(T&)> answer) {
  auto* timer = new QTimer(QApplication::instance());
  timer->setInterval(kModalCheck);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    if (modal == nullptr) return;
    timer->stop();
    timer->deleteLater();
    answer(*modal);
  });
  timer->start();
}

// What a user sees in a message box, and the box closed through its only button.
struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

class DialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vemrak::testing::EnsureApplication(); }

  // Shows a box through `show` and returns what it showed.
  static SeenBox Seen(const std::function<void()>& show) {
    SeenBox seen;
    AnswerNextModal<QMessageBox>([&seen](QMessageBox& box) {
      seen = {box.windowTitle(), box.text(), box.icon(), box.standardButtons()};
      box.button(QMessageBox::Ok)->click();
    });
    show();
    return seen;
  }

  // Types `names` into the file dialog's name field and accepts it, as a user does.
  static void Choose(QFileDialog& dialog, const QString& names) {
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(names);
    static_cast<QDialog&>(dialog).accept();  // protected in QFileDialog
  }

  QtDialogs dialogs;
  vemrak::testing::TempFolder folder;
};

TEST_F(DialogsTest, WriteErrorBoxHasNoIconAndOneButton) {
  const SeenBox seen = Seen([this] { dialogs.ShowWriteError(nullptr); });
  EXPECT_EQ(seen.caption, "Ошибка");
  EXPECT_EQ(seen.text, "Ошибка записи");
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

TEST_F(DialogsTest, ErrorBoxShowsTheTextUnderTheCaptionWithTheErrorIcon) {
  const SeenBox seen = Seen([this] { dialogs.ShowError(nullptr, "Division by zero.", "Loader"); });
  EXPECT_EQ(seen.caption, "Loader");
  EXPECT_EQ(seen.text, "Division by zero.");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

TEST_F(DialogsTest, OpenDialogOffersProgramFilesAndTakesSeveral) {
  const std::string first = folder.Write("NORTH.swi", "# A B M N\n");
  const std::string second = folder.Write("SOUTH.swi", "# A B M N\n");
  QStringList filters;
  QString suffix;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  AnswerNextModal<QFileDialog>([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    suffix = dialog.defaultSuffix();
    mode = dialog.fileMode();
    dialog.setDirectory(QString::fromStdString(folder.Root().string()));
    Choose(dialog, QStringLiteral("\"NORTH.swi\" \"SOUTH.swi\""));
  });
  const auto files = dialogs.AskProgramFiles(nullptr);
  EXPECT_EQ(filters, QStringList{"SWI Files (*.swi)"});
  EXPECT_EQ(suffix, "swi");
  EXPECT_EQ(mode, QFileDialog::ExistingFiles);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, (std::vector<std::string>{first, second}));
}

TEST_F(DialogsTest, CancelledOpenDialogGivesNothing) {
  AnswerNextModal<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(dialogs.AskProgramFiles(nullptr).has_value());
}

TEST_F(DialogsTest, SaveDialogOffersBitmapsAndThePreviousNameWithoutASuffix) {
  const std::string previous = folder.Path("screen1.bmp");
  QStringList filters;
  QString suffix;
  QString offered;
  AnswerNextModal<QFileDialog>([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    suffix = dialog.defaultSuffix();
    offered = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    Choose(dialog, QString::fromStdString(folder.Path("screen2")));
  });
  const auto chosen = dialogs.AskPictureFile(nullptr, previous);
  EXPECT_EQ(filters, QStringList{"Bitmaps (*.bmp)"});
  EXPECT_TRUE(suffix.isEmpty());
  EXPECT_EQ(offered, "screen1.bmp");
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, folder.Path("screen2")) << "the name is taken as typed";
}

}  // namespace
