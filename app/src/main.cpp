/*
 * Hands the platform's backend and the system platform to run_app and exits with its code.
 */
#include "core/run_app.h"
#include "platform/system.h"

int main() {
  auto backend = platform::make_backend();
  return pelmoran::run_app(*backend, platform::system_platform());
}
