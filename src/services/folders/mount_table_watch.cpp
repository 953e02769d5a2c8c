#include "services/folders/mount_table_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "services/folders/folder_change_monitoring.h"

namespace lorvex {

class MountTableWatch::Session {
 public:
  Session(int mountsFd, int wakeFd, std::function<void()> onChange)
      : mountsFd_(mountsFd), wakeFd_(wakeFd), onChange_(std::move(onChange)) {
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
      if ((fds[0].revents & (POLLPRI | POLLERR)) != 0) onChange_();
    }
  }

  int mountsFd_;
  int wakeFd_;
  std::function<void()> onChange_;
  std::thread thread_;
};

MountTableWatch::MountTableWatch() = default;

MountTableWatch::~MountTableWatch() {
  stop();
}

void MountTableWatch::start(std::function<void()> onChange) {
  std::lock_guard guard(lock_);
  session_.reset();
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
    session_ = std::make_unique<Session>(mountsFd, wakeFd, std::move(onChange));
  } catch (const std::system_error&) {
    ::close(mountsFd);
    ::close(wakeFd);
    throw FolderChangeMonitorError(FolderChangeMonitorError::Code::streamStartFailed);
  }
}

void MountTableWatch::stop() {
  std::unique_ptr<Session> ending;
  {
    std::lock_guard guard(lock_);
    ending = std::move(session_);
  }
}

}  // namespace lorvex
