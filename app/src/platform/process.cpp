#include "platform/process.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/clock.h"

namespace platform {

namespace {

using std::chrono::milliseconds;

// Reads wait at most this long, so that a reader hears that the call has
// stopped listening; the wait for a deadline on the caller's clock looks at
// that clock as often (a test's clock moves by other means).
constexpr milliseconds kSlice{100};
// After a child is killed its streams end once nothing holds them; a process
// that left its group (a daemon it started) may hold them for good.
constexpr milliseconds kAfterKill{2000};

struct Reading {
  std::mutex lock;
  std::condition_variable changed;
  int running = 0;
  std::atomic<bool> stop = false;
};

// One stream to its end, keeping the first kMaxCollected bytes.
void read_stream(Child& child, Stream stream, std::string& into, host::Status& status, Reading& reading) {
  try {
    std::array<char, 4096> buffer;
    while (!reading.stop) {
      const auto asked = std::chrono::steady_clock::now();
      auto got = child.read(stream, buffer, kSlice);
      if (!got) {
        status = host::fail(got.error());
        child.kill();  // so that the other reader sees its end too
        break;
      }
      if (got->kind == ReadResult::Kind::end) break;
      if (got->kind == ReadResult::Kind::data) {
        into.append(buffer.data(), std::min(got->size, kMaxCollected - into.size()));
      } else {
        // A time-out reported early is waited out here, not asked again at once.
        std::unique_lock guard(reading.lock);
        reading.changed.wait_until(guard, asked + kSlice, [&] { return reading.stop.load(); });
      }
    }
  } catch (const std::exception& e) {
    status = host::fail(std::string("cannot read the program's output: ") + e.what());
  }
  std::lock_guard guard(reading.lock);
  --reading.running;
  reading.changed.notify_all();
}

std::thread start_plain(std::function<void()> body) { return std::thread(std::move(body)); }

// Both ways of collecting: without a deadline (`clock` unused) or with one.
host::Result<std::optional<Finished>> run_collect(Child& child, bool out_piped, bool err_piped, Clock* clock,
                                                  std::optional<std::chrono::steady_clock::time_point> deadline,
                                                  const StartThread& start_thread) {
  Finished done;
  host::Status out_read, err_read;
  Reading reading;
  std::vector<std::thread> threads;
  // Every way out stops the readers and joins them; none waits longer than a slice.
  struct Joiner {
    Reading& reading;
    std::vector<std::thread>& threads;
    ~Joiner() {
      {
        std::lock_guard guard(reading.lock);
        reading.stop = true;
      }
      reading.changed.notify_all();
      for (auto& t : threads) t.join();
    }
  } joiner{reading, threads};

  struct Reader {
    bool piped;
    Stream stream;
    std::string& into;
    host::Status& status;
  };
  for (const Reader& r : {Reader{out_piped, Stream::out, done.out, out_read},
                          Reader{err_piped, Stream::err, done.err, err_read}}) {
    if (!r.piped) continue;
    {
      std::lock_guard guard(reading.lock);
      ++reading.running;
    }
    try {
      threads.push_back(start_thread([&child, r, &reading] { read_stream(child, r.stream, r.into, r.status, reading); }));
    } catch (const std::exception& e) {
      child.kill();
      return host::fail(std::string("cannot read the program's output: ") + e.what());
    }
  }

  auto left = [&] { return std::chrono::duration_cast<milliseconds>(*deadline - clock->now()); };
  auto late = [&] { return deadline && left().count() <= 0; };
  bool past = false;
  {
    std::unique_lock guard(reading.lock);
    if (!deadline) {
      reading.changed.wait(guard, [&] { return reading.running == 0; });
    } else {
      while (reading.running > 0 && !(past = late())) reading.changed.wait_for(guard, std::min(left(), kSlice));
    }
  }
  std::optional<int> code;
  while (!past) {
    auto waited = child.wait(deadline ? std::optional<milliseconds>(std::min(left(), kSlice)) : std::nullopt);
    if (!waited) {
      child.kill();
      return host::fail(waited.error());
    }
    if ((code = *waited) || !deadline) break;
    past = late();
  }
  if (past) {
    child.kill();
    std::unique_lock guard(reading.lock);
    reading.changed.wait_for(guard, kAfterKill, [&] { return reading.running == 0; });
    guard.unlock();
    (void)child.wait(kAfterKill);
    return std::optional<Finished>();
  }
  // Both readers are done with what they fill; the joiner joins them on the way out.
  if (!out_read) return host::fail(out_read.error());
  if (!err_read) return host::fail(err_read.error());
  done.exit_code = code.value_or(-1);
  return std::optional<Finished>(std::move(done));
}

}  // namespace

host::Result<std::optional<Finished>> collect_until(Child& child, bool out_piped, bool err_piped, Clock& clock,
                                                    std::chrono::steady_clock::time_point deadline,
                                                    const StartThread& start_thread) {
  return run_collect(child, out_piped, err_piped, &clock, deadline, start_thread);
}

host::Result<std::optional<Finished>> collect_until(Child& child, bool out_piped, bool err_piped, Clock& clock,
                                                    std::chrono::steady_clock::time_point deadline) {
  return run_collect(child, out_piped, err_piped, &clock, deadline, start_plain);
}

host::Result<Finished> collect(Child& child, bool out_piped, bool err_piped) {
  auto done = run_collect(child, out_piped, err_piped, nullptr, std::nullopt, start_plain);
  if (!done) return host::fail(done.error());
  return std::move(**done);
}

}  // namespace platform
