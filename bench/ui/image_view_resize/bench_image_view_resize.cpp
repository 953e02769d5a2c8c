// bench_image_view_resize [--steps N] [--smoke]
//
// The image view's main-thread cost when it shows a large decoded image and is resized, as the
// preview overlay and the inspector are: for decoded images of 4096² and 8192² pixels (RGBA noise,
// as a full decode leaves them) a LocalImageView is shown offscreen at 480 x 480 and then resized
// N times (default 40), 12 px wider and 9 px taller each step, one step every 16 ms. Measured:
//   - first paint: the main thread's time to paint the newly shown image;
//   - per step: every event the main thread handles from the resize until the next step (the
//     paint at the new size, and the delivery and paint of the smooth scale when it comes back);
//   - sharp after: time from a resize until the view has painted the smooth scale of that size
//     (measured at the last step, which is left to settle);
//   - the old way, on the same sizes: what the paint used to do at each new size, the smooth
//     scale of the full image and its conversion to a pixmap, on the main thread.
// Main-thread times are CPU times of that thread (the machine may be busy with other work).
// Target: the view's main-thread time per step, p95 <= 8 ms and max <= 16 ms (a frame), for every
// image size. Exit status 0 when it holds, 1 otherwise. --smoke: one 1024² image, 3 steps, no aim
// checked.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../store_bench_support.h"
#include "ui/common/local_image_decode_limiter.h"
#include "ui/common/local_image_loader.h"
#include "ui/common/local_image_memory_cache.h"
#include "ui/common/local_image_scaler.h"
#include "ui/common/local_image_view.h"
#include "ui/support/ui_test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace ui = lorvex::ui;

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Sums the CPU time of every outermost event the main thread handles. BENCH_TRACE=1 prints each
// that took over 2 ms.
class BenchApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    const bool outermost = depth_ == 0;
    const double begin = outermost ? lorvex::bench::threadCPUMilliseconds() : 0;
    ++depth_;
    const bool result = QApplication::notify(receiver, event);
    --depth_;
    if (outermost) {
      const double spent = lorvex::bench::threadCPUMilliseconds() - begin;
      busy += spent;
      if (trace_ && spent > 2) {
        std::fprintf(stderr, "  %.2f ms CPU: event %d\n", spent, static_cast<int>(event->type()));
      }
    }
    return result;
  }

  double busy = 0;

 private:
  int depth_ = 0;
  bool trace_ = std::getenv("BENCH_TRACE") != nullptr;
};

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

QImage noise(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  std::mt19937 random(7);
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) line[x] = random() | 0xff000000U;
  }
  return image;
}

// Runs the event loop for `duration`.
void runFor(Clock::duration duration) {
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

QSize stepSize(int step) {
  return {480 + 12 * step, 480 + 9 * step};
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = lorvex::bench::takeSmokeOption(argc, argv);
  int steps = smoke ? 3 : 40;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--steps") == 0) steps = std::max(2, std::stoi(argv[i + 1]));
  }
  ui::testing::isolateHomeForProcess();
  BenchApplication application(argc, argv);
  bool withinTarget = true;

  for (const int side : smoke ? std::vector<int>{1024} : std::vector<int>{4096, 8192}) {
    std::fprintf(stderr, "making a %d² image...\n", side);
    const QImage image = noise(side);
    ui::LocalImageMemoryCache cache(8, 1LL << 31);
    ui::LocalImageDecodeLimiter limiter(2);
    ui::LocalImageLoader loader(cache, limiter, [image](const std::string&, std::optional<int>) {
      return ui::LocalImageDecodeResult{image, std::nullopt};
    });
    ui::LocalImageScaler scaler;
    // The decode is done before the view is shown: what is measured is the paint.
    bool decoded = false;
    loader.load("/bench/large.png", std::string("/bench/large.png"), std::nullopt,
                [&decoded](const ui::LocalImageDecodeResult&) { decoded = true; });
    while (!decoded) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    ui::LocalImageView view(nullptr, false, loader, nullptr, scaler);
    view.resize(stepSize(0));
    view.setSource("/bench/large.png");
    application.busy = 0;
    view.show();
    QCoreApplication::processEvents();
    view.repaint();
    const double firstPaint = application.busy;
    runFor(std::chrono::milliseconds(300));

    std::vector<double> perStep;
    double sharpAfter = -1;
    for (int step = 1; step <= steps; ++step) {
      application.busy = 0;
      const auto resized = Clock::now();
      view.resize(stepSize(step));
      view.repaint();
      if (step < steps) {
        runFor(std::chrono::milliseconds(16));
      } else {
        while (!view.paintedAtScaleForTest() && Clock::now() - resized < std::chrono::seconds(5)) {
          QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        sharpAfter = milliseconds(Clock::now() - resized);
      }
      perStep.push_back(application.busy);
    }

    // The old way: the full image smooth-scaled to each new size, in the paint.
    std::vector<double> oldWay;
    for (int step = 1; step <= steps; ++step) {
      const QRectF target =
          ui::localImageTargetRect(image.size(), QRectF(QPointF(0, 0), QSizeF(stepSize(step))),
                                   ui::LocalImageView::ContentMode::fit, Qt::AlignCenter);
      const double begin = lorvex::bench::threadCPUMilliseconds();
      const QPixmap scaled = QPixmap::fromImage(
          image.scaled(target.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      oldWay.push_back(lorvex::bench::threadCPUMilliseconds() - begin);
      if (scaled.isNull()) std::fprintf(stderr, "the old way made nothing\n");
    }

    const double p95 = percentile(perStep, 0.95);
    const double max = *std::max_element(perStep.begin(), perStep.end());
    const bool ok = p95 <= 8.0 && max <= 16.0;
    withinTarget = withinTarget && ok;
    std::printf("%d² image, %d resize steps from 480x480:\n", side, steps);
    std::printf(
        "  view, main thread per step: p50 %.2f ms, p95 %.2f ms, max %.2f ms (aim p95 <= 8, max <= 16) %s\n",
        percentile(perStep, 0.5), p95, max, ok ? "ok" : "OVER");
    std::printf("  view, first paint: %.2f ms; sharp %.1f ms after the last resize\n", firstPaint,
                sharpAfter);
    std::printf("  old way (smooth scale in the paint) per step: p50 %.2f ms, p95 %.2f ms, max %.2f ms\n",
                percentile(oldWay, 0.5), percentile(oldWay, 0.95),
                *std::max_element(oldWay.begin(), oldWay.end()));
  }
  return withinTarget || smoke ? 0 : 1;
}
