#pragma once
// A one-message channel between two threads. Either end may be dropped: the
// receiver then sees the sender gone, and a message sent to a dropped
// receiver is discarded. Waits are bounded on the program's clock, so tests
// move them with the fake one.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/clock.h"

namespace pelmoran {

template <class T>
class Mailbox {
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<T> message;
    bool sender_gone = false;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    Sender(Sender&&) = default;
    Sender& operator=(Sender&&) = default;
    ~Sender() { drop(); }
    // Keeps the first message only.
    void send(T message) {
      if (!shared_) return;
      std::lock_guard guard(shared_->lock);
      if (!shared_->message) shared_->message = std::move(message);
      shared_->changed.notify_all();
    }
    void drop() {
      if (!shared_) return;
      {
        std::lock_guard guard(shared_->lock);
        shared_->sender_gone = true;
        shared_->changed.notify_all();
      }
      shared_.reset();
    }

   private:
    std::shared_ptr<Shared> shared_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    // The message, once one came or the sender is gone (then none), or none
    // when `deadline` on `clock` passes first.
    std::optional<T> wait_until(platform::Clock& clock, std::chrono::steady_clock::time_point deadline,
                                bool* sender_gone = nullptr) {
      std::unique_lock guard(shared_->lock);
      for (;;) {
        if (shared_->message || shared_->sender_gone) break;
        const auto now = clock.now();
        if (now >= deadline) break;
        // Woken by the sender at once; the slice only lets a clock that
        // moves by other means (a test's) be seen.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        shared_->changed.wait_for(guard, std::min<std::chrono::milliseconds>(left, kSlice));
      }
      if (sender_gone) *sender_gone = shared_->sender_gone;
      return shared_->message;
    }

   private:
    static constexpr std::chrono::milliseconds kSlice{100};
    std::shared_ptr<Shared> shared_;
  };

  static std::pair<Sender, Receiver> open() {
    auto shared = std::make_shared<Shared>();
    return {Sender(shared), Receiver(shared)};
  }
};

}  // namespace pelmoran
