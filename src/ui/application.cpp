#include "ui/application.h"

#include <QApplication>
#include <exception>
#include <memory>
#include <string>

#include "platform/ft_backend.h"
#include "platform/rtl/application.h"
#include "ui/dialogs.h"
#include "ui/main_form.h"

int RunLoaderApplication(int argc, char** argv, ft::Backend* backend, const std::string& notice) {
  ft::SetBackend(backend);
  QApplication application(argc, argv);
  QtDialogs dialogs;
  const std::string title =
      rtl::ApplicationTitle(QCoreApplication::applicationFilePath().toStdString());
  if (!notice.empty()) dialogs.ShowError(nullptr, rtl::ErrorBoxText(notice), title);
  std::string message;
  try {
    TForm1 form(dialogs);
    form.show();
    application.exec();
    return 0;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
  }
  dialogs.ShowError(nullptr, rtl::ErrorBoxText(message), title);
  return 0;
}
