#pragma once
// Time that moves only when a test moves it: `advance`, or a sleep, which
// returns at once after moving the clock by its duration.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform::fake {

class FakeClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override {
    std::lock_guard guard(lock_);
    return now_;
  }
  int64_t unix_seconds() override {
    std::lock_guard guard(lock_);
    return unix_ + std::chrono::duration_cast<std::chrono::seconds>(now_ - start_).count();
  }
  std::string local_time_text(const char* format) override {
    std::lock_guard guard(lock_);
    auto it = local_texts.find(format);
    return it == local_texts.end() ? std::string() : it->second;
  }
  void sleep_for(std::chrono::milliseconds duration) override {
    std::lock_guard guard(lock_);
    sleeps.push_back(duration);
    now_ += duration;
  }

  void advance(std::chrono::steady_clock::duration d) {
    std::lock_guard guard(lock_);
    now_ += d;
  }
  void set_unix_seconds(int64_t seconds) {
    std::lock_guard guard(lock_);
    unix_ = seconds - std::chrono::duration_cast<std::chrono::seconds>(now_ - start_).count();
  }
  std::vector<std::chrono::milliseconds> sleeps_so_far() {
    std::lock_guard guard(lock_);
    return sleeps;
  }

  // strftime format -> the text local_time_text answers (set before use).
  std::map<std::string, std::string> local_texts;

 private:
  std::mutex lock_;
  std::chrono::steady_clock::time_point start_{std::chrono::hours(1000)};
  std::chrono::steady_clock::time_point now_{start_};
  int64_t unix_ = 1'700'000'000;
  std::vector<std::chrono::milliseconds> sleeps;
};

}  // namespace platform::fake
