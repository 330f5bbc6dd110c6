// The window's pieces without a display: Qt's offscreen platform, and dialogs that answer
// themselves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs.h"

class QApplication;

namespace vemrak::bench {

// The process's application object, on the offscreen platform unless QT_QPA_PLATFORM names
// another.
QApplication& OffscreenApplication();

// Picks `files` in every file dialog and counts the boxes instead of showing them.
class AnsweringDialogs final : public Dialogs {
 public:
  std::optional<std::vector<std::string>> AskProgramFiles(QWidget* /*parent*/) override {
    return files;
  }
  std::optional<std::string> AskPictureFile(QWidget* /*parent*/,
                                            const std::string& /*previous*/) override {
    return std::nullopt;
  }
  void ShowWriteError(QWidget* /*parent*/) override { ++writeErrors; }
  void ShowError(QWidget* /*parent*/, const std::string& text,
                 const std::string& /*caption*/) override {
    errors.push_back(text);
  }

  std::vector<std::string> files;
  int writeErrors = 0;
  std::vector<std::string> errors;
};

}  // namespace vemrak::bench
