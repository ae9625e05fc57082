#pragma once
// A default input device as the test describes it. The test feeds blocks to
// the running stream from its own thread, as the audio system's thread would.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/microphone.h"

namespace platform::fake {

class FakeMicrophone final : public Microphone {
 public:
  // ---- test controls (set before the capture opens) ----
  bool present = true;
  CaptureConfig config{1, 16000, SampleFormat::f32};
  std::optional<std::string> config_error, build_error, start_error;
  // Runs inside default_input(): lets a test hold the opening.
  std::function<void()> on_lookup;

  void reset_controls() {
    present = true;
    config = CaptureConfig{1, 16000, SampleFormat::f32};
    config_error.reset();
    build_error.reset();
    start_error.reset();
    on_lookup = nullptr;
  }

  // Hands one block to the running stream; false when none runs.
  template <class T>
  bool feed(std::span<const T> samples) {
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    on_block_(SampleBlock{samples.data(), samples.size()});
    return true;
  }
  template <class T>
  bool feed(const std::vector<T>& samples) {
    return feed(std::span<const T>(samples));
  }
  // Reports a failure of the running stream.
  void fail_stream(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (running_ && on_error_) on_error_(text);
  }
  bool running() {
    std::lock_guard lock(mutex_);
    return running_;
  }
  // Waits (real time) until a stream runs or stops running.
  bool wait_running(bool state, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return running_ == state; });
  }
  int streams_built() {
    std::lock_guard lock(mutex_);
    return built_;
  }

  std::unique_ptr<CaptureDevice> default_input() override {
    if (on_lookup) on_lookup();
    if (!present) return nullptr;
    return std::make_unique<Device>(*this);
  }

 private:
  class Stream final : public CaptureStream {
   public:
    explicit Stream(FakeMicrophone& mic) : mic_(mic) {}
    ~Stream() override {
      std::lock_guard lock(mic_.mutex_);
      mic_.running_ = false;
      mic_.on_block_ = nullptr;
      mic_.on_error_ = nullptr;
      mic_.changed_.notify_all();
    }
    host::Status start() override {
      std::lock_guard lock(mic_.mutex_);
      if (mic_.start_error) return host::fail(*mic_.start_error);
      mic_.running_ = true;
      mic_.changed_.notify_all();
      return host::Status::success();
    }

   private:
    FakeMicrophone& mic_;
  };

  class Device final : public CaptureDevice {
   public:
    explicit Device(FakeMicrophone& mic) : mic_(mic) {}
    host::Result<CaptureConfig> default_config() override {
      if (mic_.config_error) return host::fail(*mic_.config_error);
      return mic_.config;
    }
    host::Result<std::unique_ptr<CaptureStream>> build_stream(const CaptureConfig&, BlockCallback on_block,
                                                              StreamErrorCallback on_error) override {
      if (mic_.build_error) return host::fail(*mic_.build_error);
      std::lock_guard lock(mic_.mutex_);
      ++mic_.built_;
      mic_.on_block_ = std::move(on_block);
      mic_.on_error_ = std::move(on_error);
      return std::unique_ptr<CaptureStream>(std::make_unique<Stream>(mic_));
    }

   private:
    FakeMicrophone& mic_;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false;
  int built_ = 0;
  BlockCallback on_block_;
  StreamErrorCallback on_error_;
};

}  // namespace platform::fake
