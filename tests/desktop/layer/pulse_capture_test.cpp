// The microphone on a PulseAudio server that takes the connection and then
// never answers: the opening gives up within its bound and hands the
// connection back, so the capture thread always ends.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "layer_env.h"
#include "platform/microphone.h"

namespace {

using namespace std::chrono_literals;

TEST(PulseCapture, AServerThatNeverAnswersIsGivenUpAndItsConnectionClosed) {
  const auto socket_path = layer::scratch() / "runtime" / "silent-pulse";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    bool accepted = false, closed = false, opened = false;
    bool device = true;
  };
  auto seen = std::make_shared<Seen>();
  // Reads what the client sends and answers nothing, until the client closes.
  std::thread([listener, seen] {
    const int peer = ::accept(listener, nullptr, nullptr);
    {
      std::lock_guard guard(seen->lock);
      seen->accepted = peer >= 0;
      seen->changed.notify_all();
    }
    char buffer[4096];
    while (peer >= 0 && ::read(peer, buffer, sizeof buffer) > 0) {
    }
    if (peer >= 0) ::close(peer);
    std::lock_guard guard(seen->lock);
    seen->closed = true;
    seen->changed.notify_all();
  }).detach();

  ::setenv("PULSE_SERVER", ("unix:" + socket_path.string()).c_str(), 1);
  // Detached: an opening that never ends must fail the test, not hang it.
  std::thread([seen] {
    const bool device = platform::system_microphone().default_input() != nullptr;
    std::lock_guard guard(seen->lock);
    seen->opened = true;
    seen->device = device;
    seen->changed.notify_all();
  }).detach();

  std::unique_lock guard(seen->lock);
  // A guard against a hang, far above the 5 s bound.
  const bool given_up = seen->changed.wait_for(guard, 60s, [&] { return seen->opened && seen->closed; });
  const bool accepted = seen->accepted;
  const bool device = seen->device;
  guard.unlock();
  ::unsetenv("PULSE_SERVER");
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(given_up);
  EXPECT_FALSE(device);
  ::close(listener);
}

}  // namespace
