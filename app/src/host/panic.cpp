/*
 * Turns any escaping exception into a PanicInfo and hands it to one process-wide hook.
 * current_exception_info rethrows the exception in flight to read a Panic's throw site, or only
 * the text of another exception. run_guarded and the terminate handler both pass that result
 * through report_panic, which falls back to printing describe() on stderr when no hook is set.
 */
#include "host/panic.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace host {
namespace {

// Function-local statics are built on first use, so a hook can be set or reported from any thread
// without depending on static initialization order.
std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

PanicHook& hook() {
  static PanicHook h;
  return h;
}

}  // namespace

std::string describe(const PanicInfo& info) {
  std::string out = "panicked at ";
  if (info.file.empty()) {
    out += "<unknown>";
  } else {
    out += info.file + ":" + std::to_string(info.line) + ":" + std::to_string(info.column);
  }
  if (info.message) out += ":\n" + *info.message;
  return out;
}

void panic(const std::string& message, std::source_location site) { throw Panic(message, site); }

void set_panic_hook(PanicHook h) {
  std::lock_guard lock(hook_mutex());
  hook() = std::move(h);
}

void report_panic(const PanicInfo& info) {
  PanicHook h;
  {
    std::lock_guard lock(hook_mutex());
    // The hook is copied under the lock and called outside it, so a hook that calls set_panic_hook
    // does not block on this mutex.
    h = hook();
  }
  if (h) {
    h(info);
  } else {
    std::fprintf(stderr, "%s\n", describe(info).c_str());
  }
}

PanicInfo current_exception_info() {
  PanicInfo info;
  try {
    // Rethrowing with no exception being handled calls std::terminate, so this must run inside a
    // catch block.
    throw;
  } catch (const Panic& p) {
    info.file = p.site().file_name();
    info.line = p.site().line();
    info.column = p.site().column();
    info.message = p.what();
  } catch (const std::exception& e) {
    info.message = e.what();
  } catch (...) {
    info.message = std::nullopt;
  }
  return info;
}

std::optional<PanicInfo> run_guarded(const std::function<void()>& fn) {
  try {
    fn();
    return std::nullopt;
  } catch (...) {
    PanicInfo info = current_exception_info();
    report_panic(info);
    return info;
  }
}

void install_terminate_handler() {
  std::set_terminate([] {
    PanicInfo info;
    if (std::current_exception()) {
      info = current_exception_info();
    } else {
      info.message = "terminate called without an active exception";
    }
    report_panic(info);
    std::abort();
  });
}

}  // namespace host
