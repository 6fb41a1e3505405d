// The file-read thread: one request slot, a requester waits for acceptance and completion.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zv {

class FileReadThread {
 public:
  // The job runs on the thread; stop is polled each time the thread wakes for a request.
  void start(const std::atomic<bool>* stop);
  // Runs job on the thread and returns its result, or -3 when the thread is not running or
  // stops (never a previous request's result).
  int run(const std::function<int()>& job);
  // Wakes the thread, lets it leave its loop and joins it.
  void stop();
  bool running() const;

 private:
  void loop();

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
  const std::atomic<bool>* stop_flag_ = nullptr;
  const std::function<int()>* job_ = nullptr;
  bool request_ = false;
  bool done_ = true;
  bool running_ = false;
  bool leaving_ = false;
  uint64_t serial_ = 0;  // counts requests, so a waiter knows its own answer
  uint64_t answered_ = 0;
  int result_ = 0;
};

}  // namespace zv
