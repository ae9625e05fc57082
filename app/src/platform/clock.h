#pragma once
// Time as the program's timers and time stamps see it.
#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time, for intervals and deadlines.
  virtual std::chrono::steady_clock::time_point now() = 0;
  // Wall-clock time, Unix seconds.
  virtual int64_t unix_seconds() = 0;
  // The local time now, formatted with strftime.
  virtual std::string local_time_text(const char* format) = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

Clock& system_clock();

}  // namespace platform
