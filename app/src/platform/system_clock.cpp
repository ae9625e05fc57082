/*
 * A Clock backed by the standard clocks: steady time for intervals, wall-clock time for Unix
 * seconds and local text, and a real sleep.
 */
#include <ctime>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"

namespace platform {

namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  int64_t unix_seconds() override {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  std::string local_time_text(const char* format) override { return format_local_time(std::time(nullptr), format); }
  void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

// A function-local static, built on the first call (its initialization is thread-safe) and shared
// by every caller.
Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform
