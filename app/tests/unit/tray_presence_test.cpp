// The tray icon against a shell that is not there yet, restarts, or announces
// itself while the icon stands: what is asked of the shell, in order.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "host/tray_presence.h"

namespace {

using host::TrayPresence;

// The shell: adds answer from a script (then succeed); every call is recorded.
struct ScriptedShell {
  // Each entry answers one add, in order. Once the script runs out, every further add succeeds, so
  // an empty deque stands for a shell that takes the icon at once.
  std::deque<bool> adds;
  std::vector<std::string> calls;

  // The three callbacks are passed in brace order: one for adds, one for removes, and one
  // recording the retry delay asked for or its absence. They capture this, so the ScriptedShell
  // must outlive the TrayPresence holding them, as each test below arranges.
  TrayPresence::Shell shell() {
    return {[this] {
              // The answer is read before popping, so an empty script counts as success.
              const bool ok = adds.empty() || adds.front();
              if (!adds.empty()) adds.pop_front();
              calls.push_back(ok ? "add" : "add refused");
              return ok;
            },
            [this] {
              calls.push_back("remove");
              return true;
            },
            [this](std::optional<std::chrono::milliseconds> delay) {
              // A nullopt delay is recorded as "no retry", which the cases expect after each
              // successful add and on stop.
              calls.push_back(delay ? "retry in " + std::to_string(delay->count()) : "no retry");
            }};
  }
};

enum class Step { start, announced, retry, stop };

// calls is the exact sequence the shell must record, and shown is the expected tray.shown() after
// all steps.
struct Case {
  const char* name;
  std::deque<bool> adds;
  std::vector<Step> steps;
  std::vector<std::string> calls;
  bool shown;
};

TEST(TrayPresenceTest, TheIconIsAddedWhenTheShellTakesItAndRemovedOnlyWhenThere) {
  const Case cases[] = {
      {"a shell that takes the icon at once", {}, {Step::start, Step::stop}, {"add", "no retry", "remove"}, false},
      {"no shell yet: a timer retries, and the icon comes with the retry",
       {false},
       {Step::start, Step::retry},
       {"add refused", "retry in 1000", "remove", "add", "no retry"},
       true},
      {"no shell yet: the shell's announcement adds the icon",
       {false},
       {Step::start, Step::announced},
       {"add refused", "retry in 1000", "remove", "add", "no retry"},
       true},
      {"an announcement while the icon stands (scale change): removed, then added again",
       {},
       {Step::start, Step::announced},
       {"add", "no retry", "remove", "add", "no retry"},
       true},
      {"quitting before any shell took the icon removes nothing",
       {false},
       {Step::start, Step::stop},
       {"add refused", "retry in 1000", "no retry"},
       false},
      {"a retry after the icon came is nothing to do", {}, {Step::start, Step::retry}, {"add", "no retry"}, true},
      {"after quitting, neither timer nor shell brings the icon back",
       {false},
       {Step::start, Step::stop, Step::retry, Step::announced},
       {"add refused", "retry in 1000", "no retry"},
       false},
  };
  for (const auto& c : cases) {
    // A fresh shell and tray for each case, seeded with that case's script, so recorded calls
    // never carry over between cases.
    ScriptedShell shell{c.adds, {}};
    TrayPresence tray(shell.shell());
    for (Step step : c.steps) {
      switch (step) {
        case Step::start: tray.start(); break;
        case Step::announced: tray.shell_announced(); break;
        case Step::retry: tray.retry(); break;
        case Step::stop: tray.stop(); break;
      }
    }
    EXPECT_EQ(shell.calls, c.calls) << c.name;
    EXPECT_EQ(tray.shown(), c.shown) << c.name;
  }
}

TEST(TrayPresenceTest, RetriesWaitLongerEachTimeUpToALimitAndStartOverOnceShown) {
  // Start and the first six retries are refused. The seventh retry's add is the true, and the
  // trailing false is taken by the add that follows the announcement.
  ScriptedShell shell{{false, false, false, false, false, false, false, true, false}, {}};
  TrayPresence tray(shell.shell());
  tray.start();
  for (int i = 0; i < 7; ++i) tray.retry();
  ASSERT_TRUE(tray.shown());
  tray.shell_announced();  // the shell restarts and is slow again
  std::vector<std::string> delays;
  for (const auto& call : shell.calls) {
    // rfind at position 0 tests for the prefix, and substr(9) drops "retry in " to leave the
    // millisecond count.
    if (call.rfind("retry in ", 0) == 0) delays.push_back(call.substr(9));
  }
  // Delays double from 1000. 16000 doubled would be 32000, so it is capped at 30000 and stays
  // there; the announcement after the icon was shown starts the backoff over at 1000.
  EXPECT_EQ(delays, (std::vector<std::string>{"1000", "2000", "4000", "8000", "16000", "30000", "30000", "1000"}));
  EXPECT_FALSE(tray.shown());
}

}  // namespace
