#include "ui/application.h"

#include <QApplication>
#include <exception>
#include <memory>
#include <string>

#include "platform/ft_backend.h"
#include "platform/rtl/application.h"
#include "ui/dialogs.h"
#include "ui/main_form.h"

int RunLoaderApplication(int argc, char** argv, ft::Backend* backend) {
  ft::SetBackend(backend);
  QApplication application(argc, argv);
  QtDialogs dialogs;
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
  dialogs.ShowError(nullptr, rtl::ErrorBoxText(message),
                    rtl::ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
  return 0;
}
