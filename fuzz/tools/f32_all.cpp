// Every finite 32-bit float through the path of a level to a page:
// f32_json, then the host's JSON writer. Checks that the text is the float's
// own shortest form (std::to_chars on the float, the same digits and
// exponent) and that it reads back as the same float. Takes minutes; not
// part of the tests.
//   g++ -std=c++20 -O2 -pthread -Iapp/src fuzz/tools/f32_all.cpp app/src/base/f32.cpp \
//       app/src/base/utf8.cpp app/src/host/json_writer.cpp -o build/f32_all && build/f32_all
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/f32.h"
#include "host/json_writer.h"

int main() {
  const unsigned threads = std::max(1u, std::min(3u, std::thread::hardware_concurrency()));
  std::atomic<uint64_t> checked{0}, wrong_digits{0}, not_read_back{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      uint64_t mine = 0, digits = 0, back = 0;
      for (uint64_t bits = t; bits <= 0xffffffffu; bits += threads) {
        const uint32_t b = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &b, 4);
        if (!std::isfinite(f)) continue;
        ++mine;
        const std::string json = host::write_json(host::Json(pelmoran::f32_json(f)));
        char own[32];
        const auto end = std::to_chars(own, own + sizeof own, f).ptr;
        // Same number: the float's shortest text and the page's text read as one double.
        if (std::strtod(json.c_str(), nullptr) != std::strtod(std::string(own, end).c_str(), nullptr)) {
          if (digits++ < 5) std::printf("digits differ: %s vs %.*s\n", json.c_str(), int(end - own), own);
        }
        const float read = std::strtof(json.c_str(), nullptr);
        if (std::memcmp(&read, &f, 4) != 0) {
          if (back++ < 5) std::printf("does not read back: %s\n", json.c_str());
        }
      }
      checked += mine;
      wrong_digits += digits;
      not_read_back += back;
    });
  }
  for (auto& t : pool) t.join();
  std::printf("%llu finite floats: %llu not in their shortest form, %llu not read back as the same float\n",
              static_cast<unsigned long long>(checked), static_cast<unsigned long long>(wrong_digits),
              static_cast<unsigned long long>(not_read_back));
  return wrong_digits || not_read_back ? 1 : 0;
}
