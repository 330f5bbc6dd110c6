/*
 * Starts the Qt user interface for the loader. It sets the device backend, installs translations,
 * shows any startup notice, builds the main form, notes in its status where a simulated
 * instrument's memory is kept, and runs the event loop. Any exception that escapes is shown in an
 * error box, and the function returns 0 either way.
 */
#include "ui/application.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>
#include <exception>
#include <memory>
#include <string>

#include "platform/ft_backend.h"
#include "platform/termination.h"
#include "platform/rtl/application.h"
#include "ui/dialogs.h"
#include "ui/main_form.h"

// The translator is static so that it outlives its installation. It is removed first so that
// repeated calls do not stack it. It falls back to the English file, and if neither file loads, no
// translator is installed.
void InstallTranslations(const QLocale& locale) {
  static QTranslator translator;
  QCoreApplication::removeTranslator(&translator);
  if (translator.load(locale, QStringLiteral("vemrak2-loader"), QStringLiteral("_"),
                      QStringLiteral(":/translations")) ||
      translator.load(QStringLiteral(":/translations/vemrak2-loader_en")))
    QCoreApplication::installTranslator(&translator);
}

// The backend is set before the QApplication is built.
int RunLoaderApplication(int argc, char** argv, ft::Backend* backend, const std::string& notice,
                         const std::optional<SimulatedInstrumentNote>& simulated) {
  ft::SetBackend(backend);
  QApplication application(argc, argv);
  InstallTranslations(QLocale());
  QtDialogs dialogs;
  const std::string title =
      rtl::ApplicationTitle(QCoreApplication::applicationFilePath().toStdString());
  if (!notice.empty()) dialogs.ShowError(nullptr, rtl::ErrorBoxText(notice), title, {});
  std::string message;
  try {
    TForm1 form(dialogs);
    if (simulated)
      form.ShowStatus(simulated->memoryPath.empty()
                          ? QCoreApplication::translate(
                                "Application", "Simulated instrument: its memory is not kept")
                          : QCoreApplication::translate(
                                "Application", "Simulated instrument: its memory is kept in %1")
                                .arg(QString::fromStdString(simulated->memoryPath)));
    form.show();
    // A stop that came before the application could be asked to quit ends it here.
    if (!vemrak::TerminationRequested()) application.exec();
    return 0;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
  }
  // Reached only through an exception; one that is not a std::exception shows an empty message.
  dialogs.ShowError(nullptr, rtl::ErrorBoxText(message), title, {});
  return 0;
}
