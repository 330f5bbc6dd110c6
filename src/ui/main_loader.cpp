// vemrak2-loader: the window on the FTDI chips attached to this machine.
#include <iostream>
#include <string>

#include "platform/clock.h"
#include "platform/libftdi/ftdi_backend.h"
#include "platform/libftdi/libftdi_bus.h"
#include "ui/application.h"

int main(int argc, char** argv) {
  vemrak::SteadyClock clock;
  vemrak::libftdi::LibftdiBus bus;
  vemrak::libftdi::LibftdiBackend chips(bus, clock);
  // The window shows only "N/A" for a device it cannot reach; the reason goes to the terminal.
  chips.SetFailureListener([](const std::string& text) { std::cerr << text << std::endl; });
  return RunLoaderApplication(argc, argv, &chips);
}
