#include "services/folders/mount_table_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include "services/folders/folder_change_monitoring.h"

namespace lorvex {

struct MountTableWatch::Subscriber {
  std::function<void()> onChange;
  // Held while the handler runs; `active` is cleared under it when the subscription ends.
  std::mutex calling;
  bool active = true;
};

class MountTableWatch::Session {
 public:
  Session(MountTableWatch& watch, int mountsFd, int wakeFd)
      : watch_(watch), mountsFd_(mountsFd), wakeFd_(wakeFd) {
    thread_ = std::thread([this] { run(); });
  }
  ~Session() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    ::close(mountsFd_);
    ::close(wakeFd_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  void run() {
    for (;;) {
      pollfd fds[2] = {{mountsFd_, POLLPRI, 0}, {wakeFd_, POLLIN, 0}};
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (fds[1].revents & POLLIN) != 0) return;
      // The event is consumed by the poll that reports it: the next one waits for the next change.
      if ((fds[0].revents & (POLLPRI | POLLERR)) == 0) continue;
      // Each subscriber is told on its own: one whose subscription ends waits only for its own call.
      for (const std::shared_ptr<Subscriber>& subscriber : watch_.subscribers()) {
        const std::lock_guard calling(subscriber->calling);
        if (subscriber->active) subscriber->onChange();
      }
    }
  }

  MountTableWatch& watch_;
  int mountsFd_;
  int wakeFd_;
  std::thread thread_;
};

std::shared_ptr<MountTableWatch> MountTableWatch::shared() {
  static std::mutex lock;
  static std::weak_ptr<MountTableWatch> current;
  const std::lock_guard guard(lock);
  std::shared_ptr<MountTableWatch> watch = current.lock();
  if (!watch) {
    watch = std::make_shared<MountTableWatch>();
    current = watch;
  }
  return watch;
}

MountTableWatch::MountTableWatch() = default;

MountTableWatch::~MountTableWatch() {
  std::unique_ptr<Session> ending;
  {
    const std::lock_guard guard(lock_);
    ending = std::move(session_);
  }
}

MountTableWatch::Subscription& MountTableWatch::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    watch_ = std::move(other.watch_);
    subscriber_ = std::move(other.subscriber_);
  }
  return *this;
}

void MountTableWatch::Subscription::reset() {
  if (!watch_) return;
  watch_->unsubscribe(subscriber_);
  subscriber_.reset();
  watch_.reset();
}

MountTableWatch::Subscription MountTableWatch::subscribe(const std::shared_ptr<MountTableWatch>& watch,
                                                         std::function<void()> onChange) {
  auto subscriber = std::make_shared<Subscriber>();
  subscriber->onChange = std::move(onChange);
  const std::lock_guard guard(watch->lock_);
  if (!watch->session_) {
    const int mountsFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mountsFd < 0) throw FolderChangeMonitorError(FolderChangeMonitorError::Code::streamCreationFailed);
    // The change that made the file readable at first is no change: the first poll reports it.
    pollfd first{mountsFd, POLLPRI, 0};
    ::poll(&first, 1, 0);
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
      ::close(mountsFd);
      throw FolderChangeMonitorError(FolderChangeMonitorError::Code::streamCreationFailed);
    }
    try {
      watch->session_ = std::make_unique<Session>(*watch, mountsFd, wakeFd);
    } catch (const std::system_error&) {
      ::close(mountsFd);
      ::close(wakeFd);
      throw FolderChangeMonitorError(FolderChangeMonitorError::Code::streamStartFailed);
    }
  }
  watch->subscribers_.push_back(subscriber);
  Subscription subscription;
  subscription.watch_ = watch;
  subscription.subscriber_ = std::move(subscriber);
  return subscription;
}

void MountTableWatch::unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
  std::unique_ptr<Session> ending;
  {
    const std::lock_guard guard(lock_);
    std::erase(subscribers_, subscriber);
    // The last one out stops the thread; it is joined below, outside the lock it takes.
    if (subscribers_.empty()) ending = std::move(session_);
  }
  const std::lock_guard calling(subscriber->calling);
  subscriber->active = false;
}

std::vector<std::shared_ptr<MountTableWatch::Subscriber>> MountTableWatch::subscribers() {
  const std::lock_guard guard(lock_);
  return subscribers_;
}

}  // namespace lorvex
