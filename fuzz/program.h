#pragma once
// The program on the fake desktop, made once per fuzzing process: its main
// window, the command table behind the page calls, and a panic that ends
// the run as a finding.
#include <cstdio>
#include <cstdlib>

#include "host/page_protocol.h"
#include "host/panic.h"
#include "core/app_state.h"
#include "core/router.h"
#include "support/fixture.h"

class FuzzProgram : public test_support::ProgramTest {
 public:
  FuzzProgram() {
    make_app();
    app->set_command_handler([this](host::Invocation& inv) {
      return pelmoran::dispatch_command(pelmoran::command_table(), inv,
                                        {app.get(), &app->state<pelmoran::AppState>(), {}}, runner);
    });
    if (!app->create_window(app->config().windows[0])) std::abort();
    host::set_panic_hook([](const host::PanicInfo& info) {
      std::fprintf(stderr, "%s\n", host::describe(info).c_str());
      std::abort();
    });
  }
  void TestBody() override {}
  using ProgramTest::backend;
  using ProgramTest::clipboard;
  using ProgramTest::invoke;
  using ProgramTest::platform;

  // Sends a page message from the main window and runs what it started.
  // Answers whether the page got an answer to call `id`.
  bool page_sends(const std::string& text, double id) {
    const size_t before = backend.window("main")->answered.size();
    backend.page_sends("main", text);
    runner.run_all();
    backend.pump();
    const auto& answered = backend.window("main")->answered;
    for (size_t i = before; i < answered.size(); ++i) {
      if (answered[i] == id) return true;
    }
    return false;
  }

  static FuzzProgram& get() {
    static FuzzProgram* program = new FuzzProgram();  // lives to the end of the run
    return *program;
  }
};
