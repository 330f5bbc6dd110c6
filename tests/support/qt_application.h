// The one application object that widget tests need, made on first use and kept for the process.
#pragma once

#include <QApplication>

namespace vemrak::testing {

inline void EnsureApplication() {
  static int argc = 1;
  static char name[] = "vemrak_widget_test";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

}  // namespace vemrak::testing
