/*
 * Times each outermost event that the main thread handles through notify and adds its wall time
 * and thread CPU time into the open window. The constructor hooks the thread's event dispatcher so
 * that blocked_ grows by every stretch the thread spends waiting for events. notify records
 * blocked_ before delivery and subtracts whatever it gained during delivery, so waiting in a
 * nested event loop is left out of handling. Events nested inside another's delivery, events of
 * other threads and null arguments pass through untimed.
 */
#include "main_thread_busy_clock.h"

#include <time.h>

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>
#include <algorithm>

namespace lorvex::bench {

namespace {

// Builds a label such as `MouseButtonPress for QPushButton "ok"`, falling back to "event N" when
// the type has no key in the QEvent::Type enum.
std::string describe(QEvent::Type type, const QMetaObject& meta, const QString& name) {
  const char* typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(static_cast<int>(type));
  std::string text = typeName != nullptr ? typeName : "event " + std::to_string(static_cast<int>(type));
  text += std::string(" for ") + meta.className();
  if (!name.isEmpty()) text += " \"" + name.toStdString() + "\"";
  return text;
}

// CPU time of the calling thread only, which notify calls on the main thread.
std::chrono::nanoseconds threadCPUTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

MainThreadBusyClock::MainThreadBusyClock(int& argc, char** argv, std::chrono::milliseconds stallThreshold)
    : StallMonitoringApplication(argc, argv, stallThreshold), stallThreshold_(stallThreshold) {
  // With no dispatcher, blocked_ stays zero and waits in nested loops count as handling.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { blockedSince_ = Clock::now(); });
    connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
      // Skips an awake that has no matching aboutToBlock; the exchange clears the mark so that
      // each wait is added once.
      if (blockedSince_) blocked_ += Clock::now() - *std::exchange(blockedSince_, std::nullopt);
    });
  }
}

bool MainThreadBusyClock::notify(QObject* receiver, QEvent* event) {
  // depth_ above zero means this event is delivered inside a timed one, whose time already
  // includes it.
  if (receiver == nullptr || event == nullptr || depth_ > 0 || QThread::currentThread() != thread()) {
    return StallMonitoringApplication::notify(receiver, event);
  }
  // Read before delivery: the handler may delete the receiver.
  const QEvent::Type type = event->type();
  const QMetaObject* meta = receiver->metaObject();
  const QString name = receiver->objectName();
  // Only the waiting that happens during this delivery is subtracted.
  const Clock::duration blockedBefore = blocked_;
  const std::chrono::nanoseconds cpuStart = threadCPUTime();
  const Clock::time_point start = Clock::now();
  ++depth_;
  bool handled = false;
  try {
    handled = StallMonitoringApplication::notify(receiver, event);
  } catch (...) {
    // Restores depth_ before rethrowing, or every later event would pass through untimed.
    --depth_;
    throw;
  }
  --depth_;
  // For example, a 300 ms delivery that waited 250 ms in a dialog's loop counts as 50 ms of
  // handling.
  const Clock::duration handling = Clock::now() - start - (blocked_ - blockedBefore);
  window_.busy += handling;
  const auto cpu = std::chrono::duration_cast<Clock::duration>(threadCPUTime() - cpuStart);
  window_.cpu += cpu;
  window_.longestCPU = std::max(window_.longestCPU, cpu);
  if (cpu > stallThreshold_) ++window_.overCPU;
  ++window_.events;
  if (handling > window_.longest) {
    window_.longest = handling;
    window_.longestEvent = describe(type, *meta, name);
  }
  return handled;
}

}  // namespace lorvex::bench
