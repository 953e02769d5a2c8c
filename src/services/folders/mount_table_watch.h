// Watching this process's mount table for any mount or unmount, wherever it is: a registered folder
// that is away may be back with its disk, at its own path or another, and a monitored tree may show
// another disk below it. The kernel marks the open /proc/self/mountinfo with a priority event after
// every change; one thread of the whole program waits for it (shared()) and tells every subscriber.
//
// Thread safety: every member may be called from any thread. The handlers run on the watch's own
// thread, one call at a time; a handler must not end its own subscription.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lorvex {

class MountTableWatch {
  struct Subscriber;

 public:
  // The watch the program's parts share: one thread for the whole program while anyone subscribes.
  static std::shared_ptr<MountTableWatch> shared();

  MountTableWatch();
  // Stops the thread. Every subscription must have ended.
  ~MountTableWatch();
  MountTableWatch(const MountTableWatch&) = delete;
  MountTableWatch& operator=(const MountTableWatch&) = delete;

  // A subscriber's hold on the watch: the handler is called until it is reset or destroyed.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { reset(); }
    // No call of the handler begins after it returns, and none runs still. Does nothing when ended.
    void reset();

   private:
    friend class MountTableWatch;
    std::shared_ptr<MountTableWatch> watch_;
    std::shared_ptr<Subscriber> subscriber_;
  };

  // Calls `onChange` after every change of the table from now on (changes close together may be
  // told once). Throws FolderChangeMonitorError (streamCreationFailed or streamStartFailed) when the
  // table cannot be opened or the thread started.
  [[nodiscard]] static Subscription subscribe(const std::shared_ptr<MountTableWatch>& watch,
                                              std::function<void()> onChange);

 private:
  class Session;
  void unsubscribe(const std::shared_ptr<Subscriber>& subscriber);
  std::vector<std::shared_ptr<Subscriber>> subscribers();

  std::mutex lock_;  // guards everything below
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
  // Runs while anyone subscribes.
  std::unique_ptr<Session> session_;
};

}  // namespace lorvex
