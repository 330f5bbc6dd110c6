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
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>

#include "platform/rtl/temp_folder.h"
#include "support/qt_application.h"

namespace {

using namespace std::chrono_literals;

// The timer's ticks run inside the modal's own event loop, because the call that opens the modal
// blocks. A short interval answers it soon after it appears.
constexpr std::chrono::milliseconds kModalCheck{10ms};

// Calls `answer` with the first modal window of type T that opens, once.
template <typename T>
void AnswerNextModal(std::function<void(T&)> answer) {
  // The timer is parented to the application so that it outlives this function. It is started
  // before the modal opens.
  auto* timer = new QTimer(QApplication::instance());
  timer->setInterval(kModalCheck);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    // A tick before the modal appears, or while a modal of another type is active, does nothing,
    // and polling goes on.
    if (modal == nullptr) return;
    // Stopping the timer and deleting it later ensures a later tick cannot answer the same modal
    // twice. It also keeps the timer from being destroyed inside its own signal.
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
  QString details;
};

class DialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vemrak::testing::EnsureApplication(); }

  // Shows a box through `show` and returns what it showed.
  static SeenBox Seen(const std::function<void()>& show) {
    SeenBox seen;
    // `seen` is filled while show() blocks on the box, so it is complete when show() returns.
    AnswerNextModal<QMessageBox>([&seen](QMessageBox& box) {
      seen = {box.windowTitle(), box.text(), box.icon(), box.standardButtons(), box.detailedText()};
      // Clicking Ok ends the box's event loop, which lets show() return.
      box.button(QMessageBox::Ok)->click();
    });
    show();
    return seen;
  }

  // Types `names` into the file dialog's name field and accepts it, as a user does.
  static void Choose(QFileDialog& dialog, const QString& names) {
    // This relies on the widget-based dialog's name field, whose object name is fileNameEdit.
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(names);
    static_cast<QDialog&>(dialog).accept();  // protected in QFileDialog
  }

  QtDialogs dialogs;
  vemrak::testing::TempFolder folder;
};

// The box keeps its words; what went wrong stands behind "Show Details...".
TEST_F(DialogsTest, WriteErrorBoxHasNoIconAndOneButton) {
  const SeenBox seen =
      Seen([this] { dialogs.ShowWriteError(nullptr, "Load failed: the loader did not accept."); });
  EXPECT_EQ(seen.caption, "Ошибка");
  EXPECT_EQ(seen.text, "Ошибка записи");
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);
  EXPECT_EQ(seen.details, "Load failed: the loader did not accept.");
}

TEST_F(DialogsTest, ErrorBoxShowsTheTextUnderTheCaptionWithTheErrorIcon) {
  const SeenBox seen =
      Seen([this] { dialogs.ShowError(nullptr, "Division by zero.", "Loader", {}); });
  EXPECT_EQ(seen.caption, "Loader");
  EXPECT_EQ(seen.text, "Division by zero.");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);
  EXPECT_EQ(seen.details, "");
}

// The refusal box: Cancel is the default and Escape's; only "Load anyway" loads.
TEST_F(DialogsTest, RefusalBoxCancelsUnlessLoadAnywayIsClicked) {
  struct Answer {
    const char* how;
    bool loads;
  };
  // Each answer opens a fresh box. SCOPED_TRACE labels any failure with the answer that was tried.
  for (const Answer answer :
       {Answer{"escape", false}, Answer{"default", false}, Answer{"anyway", true}}) {
    SCOPED_TRACE(answer.how);
    QString anywayText;
    AnswerNextModal<QMessageBox>([&](QMessageBox& box) {
      for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) == QMessageBox::AcceptRole) anywayText = button->text();
      if (std::string(answer.how) == "escape")
        box.escapeButton()->click();
      else if (std::string(answer.how) == "default")
        box.defaultButton()->click();
      else
        for (QAbstractButton* button : box.buttons())
          if (box.buttonRole(button) == QMessageBox::AcceptRole) button->click();
    });
    // Only clicking the AcceptRole button makes AskLoadAnyway return true. Escape and the default
    // button both give false.
    EXPECT_EQ(dialogs.AskLoadAnyway(nullptr, "1 of 1 file would not load as meant"), answer.loads);
    EXPECT_EQ(anywayText, "Load anyway");
  }
}

TEST_F(DialogsTest, OpenDialogOffersProgramFilesAndTakesSeveral) {
  // The files must exist because the dialog runs in ExistingFiles mode, which accepts only
  // existing names.
  const std::string first = folder.Write("NORTH.swi", "# A B M N\n");
  const std::string second = folder.Write("SOUTH.swi", "# A B M N\n");
  QStringList filters;
  QString suffix;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  AnswerNextModal<QFileDialog>([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    suffix = dialog.defaultSuffix();
    mode = dialog.fileMode();
    // Pointing the dialog at the temporary folder lets the bare typed names resolve there.
    dialog.setDirectory(QString::fromStdString(folder.Root().string()));
    // Several files are typed as quoted names separated by spaces, which is how the name field
    // takes a multiple selection.
    Choose(dialog, QStringLiteral("\"NORTH.swi\" \"SOUTH.swi\""));
  });
  const auto files = dialogs.AskProgramFiles(nullptr);
  EXPECT_EQ(filters, QStringList{"SWI Files (*.swi)"});
  EXPECT_EQ(suffix, "swi");
  EXPECT_EQ(mode, QFileDialog::ExistingFiles);
  ASSERT_TRUE(files.has_value());
  // The chosen files come back as full paths, in the order they were typed.
  EXPECT_EQ(*files, (std::vector<std::string>{first, second}));
}

TEST_F(DialogsTest, CancelledOpenDialogGivesNothing) {
  AnswerNextModal<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  // Rejecting the dialog yields no value at all, which is not the same as an empty list.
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
    // The field offers only the file name of `previous`, without its folder.
    offered = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    // A name is typed without a suffix. Since the default suffix is empty, nothing is appended to
    // it.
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
