#include "support/offscreen_ui.h"

#include <QApplication>
#include <cstdlib>

namespace vemrak::bench {

QApplication& OffscreenApplication() {
  static int argc = 1;
  static char name[] = "vemrak_bench";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends, so that no window outlives it.
  static QApplication* application = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *application;
}

}  // namespace vemrak::bench
