// Tasks posted from any thread run on the main thread, each once, in the
// order each thread posted them; the loop ends with the code it was given.
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "layer_env.h"

namespace {

TEST(MainLoop, TasksFromManyThreadsRunOnceInOrderOnTheMainThread) {
  auto& b = layer::backend();
  constexpr int kThreads = 4;
  constexpr int kTasks = 2000;
  std::map<int, std::vector<int>> ran;  // main thread only
  std::atomic<int> off_main{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kTasks; ++i) {
        b.post([&, t, i] {
          if (!b.is_main_thread()) ++off_main;
          ran[t].push_back(i);
        });
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(layer::pump_until([&] {
    size_t n = 0;
    for (const auto& [t, list] : ran) n += list.size();
    return n == kThreads * kTasks;
  }));
  EXPECT_EQ(off_main.load(), 0);
  for (const auto& [t, list] : ran) {
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(list[static_cast<size_t>(i)], i) << "thread " << t;
  }
}

TEST(MainLoop, RunEndsWithTheExitCodeAndAFaultyTaskDoesNotEndIt) {
  auto& b = layer::backend();
  std::vector<std::string> steps;
  const int code = b.run(layer::sink(), [&] {
    steps.push_back("ready");
    b.post([] { throw std::runtime_error("a task fails"); });
    std::thread([&] {
      b.post([&] {
        steps.push_back("from a thread");
        b.exit(7);
      });
    }).join();
  });
  b.attach(layer::sink());  // run() lets go of its sink when it returns
  EXPECT_EQ(code, 7);
  EXPECT_EQ(steps, (std::vector<std::string>{"ready", "from a thread"}));
}

}  // namespace
