#pragma once
// Fatal internal errors ("panics"). A panic raised with panic() carries its
// throw site; any exception that escapes a thread body, a task or the event
// loop, and std::terminate, reach the installed hook the same way.
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace host {

struct PanicInfo {
  std::string file;  // empty when the site is not known
  uint32_t line = 0;
  uint32_t column = 0;
  std::optional<std::string> message;
};

// "panicked at FILE:LINE:COLUMN" and, with a message, ":\n" and the message.
std::string describe(const PanicInfo& info);

class Panic : public std::runtime_error {
 public:
  Panic(const std::string& message, std::source_location site)
      : std::runtime_error(message), site_(site) {}
  const std::source_location& site() const { return site_; }

 private:
  std::source_location site_;
};

[[noreturn]] void panic(const std::string& message,
                        std::source_location site = std::source_location::current());

using PanicHook = std::function<void(const PanicInfo&)>;
// Replaces the hook; the default one prints the description to stderr.
void set_panic_hook(PanicHook hook);
void report_panic(const PanicInfo& info);
// The panic description of the exception being handled (call from a catch block).
PanicInfo current_exception_info();

// Runs fn; an exception that escapes it is reported to the hook and swallowed,
// so the fault ends this task or thread body only. Returns what was reported,
// none when fn returned normally.
std::optional<PanicInfo> run_guarded(const std::function<void()>& fn);

// Routes std::terminate through the hook before the process aborts.
void install_terminate_handler();

}  // namespace host
