/*
 * Installs a process-wide filter that turns an unhandled structured exception into a panic report
 * with its code and address. The filter then returns EXCEPTION_EXECUTE_HANDLER, so the system ends
 * the process.
 */
#include "platform/win32/crash_filter.h"

#include <windows.h>

#include <cinttypes>
#include <cstdio>

#include "host/panic.h"

namespace platform::win32 {

namespace {

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  // 96 bytes holds the fixed words plus 8 and 16 hexadecimal digits.
  char text[96];
  std::snprintf(text, sizeof text, "unhandled exception 0x%08" PRIX32 " at 0x%016" PRIXPTR,
                static_cast<uint32_t>(record.ExceptionCode), reinterpret_cast<uintptr_t>(record.ExceptionAddress));
  host::PanicInfo info;
  info.message = text;
  host::report_panic(info);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void install_crash_filter() { SetUnhandledExceptionFilter(&on_unhandled_exception); }

}  // namespace platform::win32
