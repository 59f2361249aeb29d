#pragma once
// Work that must stay off the web server's I/O threads and must never run
// side by side with more of its kind: the manager PIN's bcrypt check of a
// joining terminal. A flood of such requests then costs one core and waits
// in line, while the kitchen displays and handhelds keep the I/O threads.
// And what a push leaves to be passed on to the terminals linked once it is
// answered: two pushes' orders go out one after the other, in their order.
//
// Jobs run one at a time, in the order posted, on a thread of the worker's
// own. A job hands its answer back to the connection itself (it posts to the
// connection's strand). stop() lets the running job end and drops the
// queued ones unrun (their captures are destroyed on the calling thread);
// finish() runs every job posted before it, then stops. A post after
// either is dropped at once.
//
// Thread safety: every member may be called from any thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tavolyn::web {

class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> job);
  void stop();
  void finish();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;  // guarded by mutex_
  bool stopping_ = false;                   // guarded by mutex_
  bool finishing_ = false;                  // guarded by mutex_
  std::thread thread_;
};

}  // namespace tavolyn::web
