#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "host/json.h"

namespace host {

// Answers one page call, once. Copies share the answered flag, so a second
// answer from anywhere is dropped.
class Responder {
 public:
  using Sink = std::function<void(bool ok, const Json& value)>;
  Responder() = default;
  explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(const Json& value) { answer(true, value); }
  void reject(const std::string& error) { answer(false, Json(error)); }
  bool answered() const { return state_ && state_->answered; }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> answered{false};
  };
  void answer(bool ok, const Json& value) {
    if (!state_ || state_->answered.exchange(true)) return;
    state_->sink(ok, value);
  }
  std::shared_ptr<State> state_;
};

// One page call of a program command, as the framework hands it to the router.
struct Invocation {
  std::string cmd;
  Json args;           // an object, or null when the page left it out
  std::string window;  // label of the calling window
  Responder responder;
};

}  // namespace host
