// Watching this process's mount table for any mount or unmount, wherever it is: a registered folder
// that is away may be back with its disk, at its own path or another. The kernel marks the open
// /proc/self/mountinfo with a priority event after every change; one thread waits for it.
//
// Thread safety: start and stop may be called from any thread but the handler's; the handler runs
// on the watch's own thread, one call at a time.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace lorvex {

class MountTableWatch {
 public:
  MountTableWatch();
  // Stops the watch.
  ~MountTableWatch();
  MountTableWatch(const MountTableWatch&) = delete;
  MountTableWatch& operator=(const MountTableWatch&) = delete;

  // Calls `onChange` after every change of the table from now on (changes close together may be
  // told once), replacing a running watch. Throws FolderChangeMonitorError (streamCreationFailed)
  // when the table cannot be opened or the thread started.
  void start(std::function<void()> onChange);
  // No call of the handler begins after it returns. Does nothing when stopped.
  void stop();

 private:
  class Session;
  std::mutex lock_;
  std::unique_ptr<Session> session_;
};

}  // namespace lorvex
