/*
 * Stands in for the brightness platform in tests: start_helper hands out Helper objects that
 * answer each send with one scripted HelperReply, while monitor enumeration and setting read the
 * public fields. Every log entry goes through record, whose mutex lets helpers and worker threads
 * log from other threads; calls_made and start_args return copies taken under that lock. Helpers
 * and thread scopes hold a reference to their FakeBrightness, so it must outlive them.
 */
#pragma once
// A scripted panel helper and DDC/CI monitors. Every call is recorded in
// `calls`, in order: "enter thread", "leave thread", "start", "send g",
// "read", "timeout", "kill", "drop", "enumerate", "set 0 35".
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/brightness.h"

namespace platform::fake {

// One scripted response: answer hands its text to the next read, end makes the helper report end
// of output, and hang makes reads time out.
struct HelperReply {
  enum class Kind { answer, end, hang };
  Kind kind = Kind::answer;
  std::string text;  // the bytes of the answer (line feed included as the test wants)

  static HelperReply line(std::string text) { return {Kind::answer, std::move(text)}; }
  static HelperReply end() { return {Kind::end, {}}; }
  static HelperReply hang() { return {Kind::hang, {}}; }
};

class FakeBrightness final : public Brightness {
 public:
  // How every started helper answers a request; unset: "-1" to "g", "ok" to a level.
  std::function<HelperReply(const std::string& request)> reply;
  std::optional<std::string> start_failure;          // every start fails
  std::optional<std::string> send_failure;           // every request fails to be sent
  std::vector<std::optional<MonitorBrightness>> monitors;
  std::map<size_t, std::string> set_failures;        // monitor index -> error

  std::vector<std::string> calls_made() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::vector<std::string>> start_args() {
    std::lock_guard lock(mutex_);
    return args_;
  }
  void record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }

  std::unique_ptr<WorkerThreadScope> enter_worker_thread() override {
    record("enter thread");
    return std::make_unique<ThreadScope>(*this);
  }

  host::Result<std::unique_ptr<PanelHelper>> start_helper(const std::vector<std::string>& args) override {
    record("start");
    {
      std::lock_guard lock(mutex_);
      // The arguments are kept even when start_failure then makes the start fail.
      args_.push_back(args);
    }
    if (start_failure) return host::fail(*start_failure);
    return std::unique_ptr<PanelHelper>(std::make_unique<Helper>(*this));
  }

  std::vector<std::optional<MonitorBrightness>> enumerate_monitors() override {
    record("enumerate");
    return monitors;
  }

  host::Status set_monitor(size_t index, uint32_t value) override {
    record("set " + std::to_string(index) + " " + std::to_string(value));
    // The call is recorded before the failure check, so a failing index still shows up in calls.
    if (auto it = set_failures.find(index); it != set_failures.end()) return host::fail(it->second);
    return {};
  }

 private:
  class ThreadScope final : public WorkerThreadScope {
   public:
    explicit ThreadScope(FakeBrightness& owner) : owner_(owner) {}
    ~ThreadScope() override { owner_.record("leave thread"); }

   private:
    FakeBrightness& owner_;
  };

  class Helper final : public PanelHelper {
   public:
    explicit Helper(FakeBrightness& owner) : owner_(owner) {}
    ~Helper() override { owner_.record("drop"); }
    host::Status send(const std::string& request) override {
      owner_.record("send " + request);
      if (owner_.send_failure) return host::fail(*owner_.send_failure);
      // After kill, or after an end reply has been read, sends fail; send_failure is checked first
      // and wins over this.
      if (ended_) return host::fail("The pipe is being closed.");
      // Each send replaces any reply not yet read.
      pending_ = owner_.reply ? owner_.reply(request)
                              : HelperReply::line(request == "g" ? "-1\r\n" : "ok\r\n");
      return {};
    }
    // The timeout is ignored: a hang reply returns timeout at once and stays pending, so every
    // later read also times out until the next send.
    host::Result<LineRead> read_line(std::chrono::milliseconds) override {
      owner_.record("read");
      if (ended_) return LineRead{LineRead::Kind::end, {}};
      switch (pending_.kind) {
        case HelperReply::Kind::end:
          ended_ = true;
          return LineRead{LineRead::Kind::end, {}};
        case HelperReply::Kind::hang:
          owner_.record("timeout");
          return LineRead{LineRead::Kind::timeout, {}};
        case HelperReply::Kind::answer:
          break;
      }
      // The text is moved out, so a second read without a new send returns a line with empty text;
      // e.g. send "g", read gives "-1\r\n", read again gives "".
      return LineRead{LineRead::Kind::line, std::exchange(pending_.text, {})};
    }
    void kill() override {
      owner_.record("kill");
      ended_ = true;
    }

   private:
    FakeBrightness& owner_;
    // Starting as hang makes a read before any send report a timeout.
    HelperReply pending_ = HelperReply::hang();
    bool ended_ = false;
  };

  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::vector<std::string>> args_;
};

}  // namespace platform::fake
