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

// Ends an event loop once the watched window has been exposed.
class ExposeWatcher : public QObject {
 public:
  explicit ExposeWatcher(QEventLoop& loop) : loop_(loop) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      loop_.quit();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QEventLoop& loop_;
};

}  // namespace

void showNow(QWidget* window) {
  window->show();
  window->raise();
  QWindow* handle = window->windowHandle();
  if (handle == nullptr || handle->isExposed()) {
    return;
  }
  QEventLoop loop;
  ExposeWatcher watcher(loop);
  handle->installEventFilter(&watcher);
  QTimer::singleShot(kLongestWaitMs, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  handle->removeEventFilter(&watcher);
}

}  // namespace kalvoro::toolkit
