#include "platform/process.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace platform {

namespace {

host::Status drain(Child& child, Stream stream, std::string& into) {
  std::array<char, 4096> buffer;
  for (;;) {
    auto got = child.read(stream, buffer, std::nullopt);
    if (!got) return host::fail(got.error());
    if (got->kind == ReadResult::Kind::end) return {};
    into.append(buffer.data(), got->size);
  }
}

}  // namespace

host::Result<std::optional<Finished>> collect_until(Child& child, bool out_piped, bool err_piped, Clock& clock,
                                                    std::chrono::steady_clock::time_point deadline) {
  struct Readers {
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
  } readers;
  Finished done;
  host::Status out_read, err_read;
  auto reader = [&](Stream stream, std::string& into, host::Status& status) {
    status = drain(child, stream, into);
    if (!status) child.kill();  // so that the other reader sees its end too
    std::lock_guard guard(readers.lock);
    --readers.running;
    readers.changed.notify_all();
  };
  std::vector<std::thread> threads;
  readers.running = int(out_piped) + int(err_piped);
  if (out_piped) threads.emplace_back(reader, Stream::out, std::ref(done.out), std::ref(out_read));
  if (err_piped) threads.emplace_back(reader, Stream::err, std::ref(done.err), std::ref(err_read));

  // Woken by the readers at once; the slice only lets a clock that moves by
  // other means (a test's) be seen.
  constexpr std::chrono::milliseconds kSlice{100};
  auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now()); };
  bool late = false;
  {
    std::unique_lock guard(readers.lock);
    while (readers.running > 0 && !(late = left().count() <= 0)) {
      readers.changed.wait_for(guard, std::min(left(), kSlice));
    }
  }
  std::optional<int> code;
  while (!late) {
    auto waited = child.wait(std::min(left(), kSlice));
    if (!waited) {
      child.kill();
      for (auto& t : threads) t.join();
      return host::fail(waited.error());
    }
    if ((code = *waited)) break;
    late = left().count() <= 0;
  }
  if (late) {
    // Its streams end once it and everything that holds them are gone.
    child.kill();
    for (auto& t : threads) t.join();
    (void)child.wait(std::chrono::seconds(5));
    return std::optional<Finished>();
  }
  for (auto& t : threads) t.join();
  if (!out_read) return host::fail(out_read.error());
  if (!err_read) return host::fail(err_read.error());
  done.exit_code = *code;
  return std::optional<Finished>(std::move(done));
}

host::Result<Finished> collect(Child& child, bool out_piped, bool err_piped) {
  Finished done;
  host::Status err_read;
  std::thread err_reader;
  if (err_piped) err_reader = std::thread([&] { err_read = drain(child, Stream::err, done.err); });
  host::Status out_read;
  if (out_piped) out_read = drain(child, Stream::out, done.out);
  if (!out_read) child.kill();  // so that the other reader sees its end too
  if (err_reader.joinable()) err_reader.join();
  if (!out_read) return host::fail(out_read.error());
  if (!err_read) return host::fail(err_read.error());
  auto code = child.wait(std::nullopt);
  if (!code) return host::fail(code.error());
  done.exit_code = code->value_or(-1);
  return done;
}

}  // namespace platform
