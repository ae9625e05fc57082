#include "host/panic.h"

// The compiler places a call's site at its opening parenthesis.
void raise_x() {
  constexpr auto at = [](const char* m, std::source_location s = std::source_location::current()) {
    host::panic(m, s);
  };
#line 10 "app/src/core/example.cpp"
  at("x");
}
