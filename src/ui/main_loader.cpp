// vemrak2-loader: the window on the FTDI chips attached to this machine.
#include <QCoreApplication>
#include <QMetaObject>
#include <iostream>
#include <string>

#include "platform/clock.h"
#include "platform/libftdi/chip_inspector.h"
#include "platform/libftdi/ftdi_backend.h"
#include "platform/libftdi/libftdi_bus.h"
#include "platform/termination.h"
#include "ui/application.h"

int main(int argc, char** argv) {
  int status = 0;
  {
    // Ctrl+C, SIGTERM or a closed terminal close the window like its close box, so that the
    // chips are given back.
    const vemrak::TerminationGuard guard(
        [] {
          if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        true);
    vemrak::SteadyClock clock;
    vemrak::libftdi::LibftdiBus bus;
    vemrak::libftdi::SystemChipInspector inspector(clock);
    vemrak::libftdi::LibftdiBackend chips(bus, inspector, clock);
    // The window shows only "N/A" for a device it cannot reach; the reason goes to the terminal.
    chips.SetFailureListener([](const std::string& text) { std::cerr << text << std::endl; });
    status = RunLoaderApplication(argc, argv, &chips);
  }
  vemrak::TerminationGuard::EndBySignal();
  return status;
}
