#include "ui/busy_window.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

// The window a receiver belongs to: its own for a widget, its owner's for a shortcut.
QWidget* WindowOf(QObject* object) {
  for (; object != nullptr; object = object->parent())
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window();
  return nullptr;
}

}  // namespace

BusyWindow::BusyWindow(QWidget& window) : window_(window) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  qApp->installEventFilter(this);
}

BusyWindow::~BusyWindow() {
  QCoreApplication::processEvents();
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
}

bool BusyWindow::eventFilter(QObject* watched, QEvent* event) {
  // A message box the operation opens is a window of its own and takes its clicks.
  if (IsUserInput(event->type()) && WindowOf(watched) == &window_) return true;
  return QObject::eventFilter(watched, event);
}
