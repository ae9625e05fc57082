#pragma once
// The brightness worker: one thread that owns the panel's helper process and
// the DDC/CI monitors, and serves the requests that get_brightness and
// set_brightness leave in BRIGHTNESS.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.h"
#include "platform/brightness.h"

namespace host {
class App;
}

namespace pelmoran {

// The answer to one get_brightness: sent once, by the worker.
class ReplyChannel {
 public:
  void send(std::optional<uint32_t> percent);
  // The value sent, waiting at most `bound`; none when none came in time
  // (a value sent later is dropped).
  std::optional<std::optional<uint32_t>> receive(std::chrono::milliseconds bound);

 private:
  std::mutex mutex_;
  std::condition_variable sent_cv_;
  bool sent_ = false;
  std::optional<uint32_t> value_;
};

struct BrightnessRequest {
  std::vector<std::shared_ptr<ReplyChannel>> waiters;
  std::optional<uint32_t> pending_set;  // 0..100; the last one wins
};

struct BrightnessSlot {
  std::mutex lock;
  std::condition_variable wake;
  BrightnessRequest request;
  bool created = false;  // the worker has been started
};
extern BrightnessSlot BRIGHTNESS;

// Starts the worker the first time; later calls do nothing.
void init_brightness_worker(host::App& app);

// How long a get waits for the worker, and the worker for the helper.
inline constexpr std::chrono::milliseconds kBrightnessReplyWait{5000};
inline constexpr std::chrono::milliseconds kHelperAnswerBound{10000};

// The helper's program arguments: the script, as UTF-16LE in Base64.
std::vector<std::string> brightness_helper_args();
const std::string& brightness_helper_script();

// An answer line of the helper: an optional sign and decimal digits within
// the signed 32-bit range, after the line was trimmed.
std::optional<int32_t> parse_helper_integer(std::string_view text);

// The first supported monitor's reading as a percent, and the value that
// sets a monitor to `percent`.
bool ddc_supported(const std::optional<platform::MonitorBrightness>& m);
uint32_t ddc_percent(const platform::MonitorBrightness& m);
uint32_t ddc_value(const platform::MonitorBrightness& m, uint32_t percent);

class BrightnessWorker {
 public:
  explicit BrightnessWorker(platform::Brightness& system, std::chrono::milliseconds answer_bound = kHelperAnswerBound)
      : system_(system), answer_bound_(answer_bound) {}
  // Readies the thread for the system's calls, then starts the helper (once,
  // on the worker's thread, before the first pass).
  void start();
  // Serves what BRIGHTNESS holds; false when there was nothing.
  bool step();
  // Waits until BRIGHTNESS holds a request, then serves it.
  void serve_next();
  [[noreturn]] void run();

  bool has_helper() const { return helper_ != nullptr; }
  bool wmi_usable() const { return wmi_; }

 private:
  void serve(std::vector<std::shared_ptr<ReplyChannel>> waiters, std::optional<uint32_t> set);
  std::optional<uint32_t> read_brightness();
  void apply(uint32_t percent);
  void enumerate();
  // The helper's trimmed answer to one request; none on any failure.
  std::optional<std::string> query(const std::string& request);
  void replace_helper();

  platform::Brightness& system_;
  const std::chrono::milliseconds answer_bound_;
  std::unique_ptr<platform::WorkerThreadScope> thread_;  // first made, last gone
  std::unique_ptr<platform::PanelHelper> helper_;
  bool helper_hung_ = false;
  bool wmi_ = true;
  std::vector<std::optional<platform::MonitorBrightness>> monitors_;
  bool filled_ = false;
};

// Puts one get in BRIGHTNESS and wakes the worker; the answer comes on the channel.
std::shared_ptr<ReplyChannel> request_brightness(host::App& app);

std::vector<CommandSpec> brightness_commands();

}  // namespace pelmoran
