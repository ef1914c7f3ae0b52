// The UUID message thread: applies the queued object-status messages to the members of the
// UUID groups, one UUID at a time under the model lock, off the receive threads. It starts at
// the first message, sleeps while the queue is empty and is stopped and joined by its owner.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace razadur {

class TModelContext;
class TUUIDObject;
class TUUIDObjectList;
struct TUUIDMessage;

class TUUIDMessageThread {
 public:
  explicit TUUIDMessageThread(TModelContext& model) : model_(model) {}
  ~TUUIDMessageThread() { Stop(); }
  TUUIDMessageThread(const TUUIDMessageThread&) = delete;
  TUUIDMessageThread& operator=(const TUUIDMessageThread&) = delete;

  // The queue holds new messages: the thread is started, or woken. Nothing once stopped.
  void Wake();
  // The thread ends after the UUID it is applying and is joined; the messages not yet
  // applied stay queued. For good: a later Wake starts nothing. Never call it holding the
  // model lock.
  void Stop();
  bool Started() const;

  // One message: each UUID of its list in turn, under the model lock.
  static void Process(TModelContext& model, const TUUIDMessage& message);

 private:
  void Execute();

  TModelContext& model_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace razadur
