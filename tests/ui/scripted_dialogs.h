// Dialogs answered by the test: chosen files, a picture name, and what happens inside a box.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs.h"

namespace vemrak::testing {

class ScriptedDialogs final : public Dialogs {
 public:
  std::optional<std::vector<std::string>> AskProgramFiles(QWidget* /*parent*/) override {
    ++fileDialogs;
    // The dialog's modal loop serves timer events; a test can tick the poll here.
    if (insideFileDialog) insideFileDialog();
    return files;
  }
  std::optional<std::string> AskPictureFile(QWidget* /*parent*/,
                                            const std::string& previous) override {
    offeredPictureNames.push_back(previous);
    return pictureName;
  }
  void ShowWriteError(QWidget* /*parent*/, const std::string& details) override {
    ++writeErrors;
    writeErrorDetails.push_back(details);
    // The box's modal loop serves timer events; a test can tick the poll here.
    if (insideWriteError) insideWriteError();
  }
  void ShowError(QWidget* /*parent*/, const std::string& text, const std::string& caption,
                 const std::string& details) override {
    errors.emplace_back(text, caption);
    errorDetails.push_back(details);
  }
  bool AskLoadAnyway(QWidget* /*parent*/, const std::string& text) override {
    refusals.push_back(text);
    return loadAnyway;
  }

  std::optional<std::vector<std::string>> files;
  std::optional<std::string> pictureName;
  std::function<void()> insideFileDialog;
  std::function<void()> insideWriteError;
  bool loadAnyway = false;  // the answer to a refusal box: "Load anyway" or Cancel

  int fileDialogs = 0;
  int writeErrors = 0;
  std::vector<std::string> offeredPictureNames;
  std::vector<std::pair<std::string, std::string>> errors;  // text, caption
  std::vector<std::string> errorDetails;
  std::vector<std::string> writeErrorDetails;
  std::vector<std::string> refusals;  // the refusal boxes' texts
};

}  // namespace vemrak::testing
