// vemrak2-loader: the window on the FTDI chips attached to this machine.
#include "ui/application.h"

int main(int argc, char** argv) {
  return RunLoaderApplication(argc, argv, nullptr);
}
