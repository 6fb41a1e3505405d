/*
 * Runs jobs on one worker thread, one at a time. run waits until the request slot is free,
 * publishes its job pointer under a new serial, and then waits until answered_ reaches that
 * serial. loop runs the job and posts the result. One mutex and condition variable serve both
 * sides, and after stop joins the worker, start may be called again.
 */
#include "storage/read_thread.h"

namespace zv {

void FileReadThread::start(const std::atomic<bool>* stop) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return;
  stop_flag_ = stop;
  running_ = true;
  leaving_ = false;
  thread_ = std::thread([this] { loop(); });
}

bool FileReadThread::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

int FileReadThread::run(const std::function<int()>& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_ || leaving_ || (stop_flag_ && stop_flag_->load())) return -3;
  cv_.wait(lock, [this] { return !request_ || !running_; });
  if (!running_) return -3;
  uint64_t mine = ++serial_;
  job_ = &job;
  request_ = true;
  cv_.notify_all();
  cv_.wait(lock, [&] { return answered_ >= mine || !running_; });
  if (answered_ < mine) return -3;
  return result_;
}

void FileReadThread::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return request_ || leaving_; });
    if (leaving_ || (stop_flag_ && stop_flag_->load())) break;
    const std::function<int()>* job = job_;
    lock.unlock();
    // The mutex is released while the job runs so other callers can wait for the slot; the job
    // stays alive because its caller is still blocked in run.
    int r = (*job)();
    lock.lock();
    result_ = r;
    answered_ = serial_;
    request_ = false;
    cv_.notify_all();
  }
  // A pending request is answered with a failure: its waiter sees running_ false.
  running_ = false;
  request_ = false;
  cv_.notify_all();
}

void FileReadThread::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    leaving_ = true;
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  leaving_ = false;
}

}  // namespace zv
