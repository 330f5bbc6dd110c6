// The window's dialogs and message boxes behind one interface, so that tests can answer them.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // OpenDialog1: one or more ".swi" files; nothing when the user cancels.
  virtual std::optional<std::vector<std::string>> AskProgramFiles(QWidget* parent) = 0;
  // SavePictureDialog1, offering `previous`; nothing when the user cancels.
  virtual std::optional<std::string> AskPictureFile(QWidget* parent,
                                                    const std::string& previous) = 0;
  // The load's "Ошибка записи" box.
  virtual void ShowWriteError(QWidget* parent) = 0;
  // The application's standard error box.
  virtual void ShowError(QWidget* parent, const std::string& text, const std::string& caption) = 0;
};

// The real dialogs of the platform.
class QtDialogs final : public Dialogs {
 public:
  std::optional<std::vector<std::string>> AskProgramFiles(QWidget* parent) override;
  std::optional<std::string> AskPictureFile(QWidget* parent, const std::string& previous) override;
  void ShowWriteError(QWidget* parent) override;
  void ShowError(QWidget* parent, const std::string& text, const std::string& caption) override;
};
