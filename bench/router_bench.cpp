// Routing cost of the commands the pages call in fast succession, and the
// round trip of a task command through the worker pool.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "host/runtime.h"
#include "core/router.h"

namespace {

using pelmoran::arg;
using pelmoran::CommandSpec;
using pelmoran::Mode;

// A table as large as the program's, with the sync command near its end.
std::vector<CommandSpec> table() {
  // Fifty task commands come first, and set_hot and get_volume are placed after them.
  std::vector<CommandSpec> t;
  for (int i = 0; i < 50; ++i) {
    t.push_back(pelmoran::command("cmd_" + std::to_string(i), Mode::task,
                                  [](pelmoran::CommandContext&) -> pelmoran::Answer { return host::Json(); }));
  }
  t.push_back(pelmoran::command(
      "set_hot", Mode::sync,
      [](pelmoran::CommandContext&, pelmoran::HotRects r) -> pelmoran::Answer { return host::Json(r.size()); },
      arg<pelmoran::HotRects>("rects")));
  t.push_back(pelmoran::command(
      "get_volume", Mode::task, [](pelmoran::CommandContext&) -> pelmoran::Answer { return host::Json(0.5); }));
  return t;
}

class InlineRunner final : public host::TaskRunner {
 public:
  // Runs each task on the calling thread, so the sync benchmark measures no thread hand-off.
  void spawn(std::function<void()> task) override { task(); }
};

void BM_SyncSetHot(benchmark::State& state) {
  auto t = table();
  InlineRunner runner;
  // Arguments are parsed once, outside the timed loop.
  const auto args = host::Json::parse(R"({"rects":[[7,7,48,48],[62,10,300,42]]})");
  for (auto _ : state) {
    host::Json answer;
    host::Invocation inv{"set_hot", args, "main", host::Responder([&](bool, const host::Json& v) { answer = v; })};
    // The responder stores the answer, and DoNotOptimize keeps it alive.
    pelmoran::dispatch_command(t, inv, {}, runner);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_SyncSetHot);

void BM_TaskRoundTrip(benchmark::State& state) {
  auto t = table();
  host::ThreadPoolRunner runner;
  std::mutex m;
  std::condition_variable cv;
  for (auto _ : state) {
    bool done = false;
    // done is reset every iteration, and the responder sets it under the mutex from a pool thread.
    host::Invocation inv{"get_volume", host::Json(), "main", host::Responder([&](bool, const host::Json&) {
                           std::lock_guard lock(m);
                           done = true;
                           cv.notify_one();
                         })};
    pelmoran::dispatch_command(t, inv, {}, runner);
    std::unique_lock lock(m);
    // The predicate also covers a responder that finished before this thread began waiting, and it
    // guards against spurious wakeups.
    cv.wait(lock, [&] { return done; });
  }
}
BENCHMARK(BM_TaskRoundTrip);

}  // namespace

BENCHMARK_MAIN();
