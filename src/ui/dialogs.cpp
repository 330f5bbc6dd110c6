/*
 * Puts the platform's file dialogs and message boxes behind the Dialogs interface. Each dialog is
 * built on the stack, run modally with exec(), and the result is read after it closes. A cancelled
 * or empty choice becomes an empty optional or false, so callers can stop without writing
 * anything.
 */
#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
const QString kProgramFilter = QStringLiteral("SWI Files (*.swi)");
const QString kPictureFilter = QStringLiteral("Bitmaps (*.bmp)");
}  // namespace

std::optional<std::vector<std::string>> QtDialogs::AskProgramFiles(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilter(kProgramFilter);
  dialog.setDefaultSuffix(QStringLiteral("swi"));
  dialog.setSizeGripEnabled(true);
  // Any result other than Accepted, as from Cancel or the close box, means no files.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> files;
  for (const QString& file : dialog.selectedFiles())
    files.push_back(file.toStdString());
  // An accepted dialog with nothing selected is treated like a cancel, so callers never get an
  // empty list.
  if (files.empty()) return std::nullopt;
  return files;
}

std::optional<std::string> QtDialogs::AskPictureFile(QWidget* parent, const std::string& previous) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(kPictureFilter);
  // Replacing an existing picture is asked of nobody: the save overwrites it.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // An empty `previous` leaves the dialog with no name preselected.
  if (!previous.empty()) dialog.selectFile(QString::fromStdString(previous));
  // The first selected path is returned unchanged; any ".bmp" suffix is left to the caller.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

void QtDialogs::ShowWriteError(QWidget* parent, const std::string& details) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Ошибка"), QStringLiteral("Ошибка записи"),
                  QMessageBox::Ok, parent);
  // With empty details the box has no "Show Details..." button.
  if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
  box.exec();
}

void QtDialogs::ShowError(QWidget* parent, const std::string& text, const std::string& caption,
                          const std::string& details) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok, parent);
  if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
  box.exec();
}

bool QtDialogs::AskLoadAnyway(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("Dialogs", "Load Files"),
                  QString::fromStdString(text), QMessageBox::NoButton, parent);
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  QPushButton* anyway =
      box.addButton(QCoreApplication::translate("Dialogs", "Load anyway"), QMessageBox::AcceptRole);
  // Cancel is both the default and the escape button, so Enter or Escape never loads.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  // Only a click on the added "Load anyway" button returns true; any other way of closing returns
  // false.
  return box.clickedButton() == anyway;
}
