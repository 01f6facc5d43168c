#include "kalvoro/toolkit/show_now.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace kalvoro::toolkit {
namespace {

// A window system that never maps the window must not hang the program.
constexpr int kLongestWaitMs = 2000;

// Ends an event loop once the watched window has been exposed; the expose events that
// hiding it left behind do not count.
class ExposeWatcher : public QObject {
 public:
  ExposeWatcher(const QWindow& window, QEventLoop& loop) : window_(window), loop_(loop) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && window_.isExposed()) {
      loop_.quit();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QWindow& window_;
  QEventLoop& loop_;
};

}  // namespace

void showNow(QWidget* window) {
  window->show();
  window->raise();
  QWindow* handle = window->windowHandle();
  // Painting reaches the screen only once the widget has handled its expose; a window
  // shown again right after hiding may still claim to be exposed before that.
  if (handle == nullptr || window->testAttribute(Qt::WA_Mapped)) {
    return;
  }
  QEventLoop loop;
  ExposeWatcher watcher(*handle, loop);
  handle->installEventFilter(&watcher);
  QTimer::singleShot(kLongestWaitMs, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  handle->removeEventFilter(&watcher);
}

}  // namespace kalvoro::toolkit
