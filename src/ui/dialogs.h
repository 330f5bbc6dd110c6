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
  // The load's "Ошибка записи" box; `details` (what failed, where, and what to do) behind its
  // "Show Details...".
  virtual void ShowWriteError(QWidget* parent, const std::string& details) = 0;
  // The application's standard error box; `details`, when there are any, behind its "Show
  // Details...".
  virtual void ShowError(QWidget* parent, const std::string& text, const std::string& caption,
                         const std::string& details) = 0;
  // Files that a load refuses, before the port is touched: `text` names them with their first
  // findings. True for "Load anyway"; false for Cancel, the default (also Escape).
  virtual bool AskLoadAnyway(QWidget* parent, const std::string& text) = 0;
};

// The real dialogs of the platform.
class QtDialogs final : public Dialogs {
 public:
  std::optional<std::vector<std::string>> AskProgramFiles(QWidget* parent) override;
  std::optional<std::string> AskPictureFile(QWidget* parent, const std::string& previous) override;
  void ShowWriteError(QWidget* parent, const std::string& details) override;
  void ShowError(QWidget* parent, const std::string& text, const std::string& caption,
                 const std::string& details) override;
  bool AskLoadAnyway(QWidget* parent, const std::string& text) override;
};
