/*
 * Serves brightness requests on one worker thread through the shared BRIGHTNESS slot.
 * get_brightness adds a ReplyChannel to the waiters and wakes the worker, while set_brightness
 * stores a pending level that replaces any earlier one. Each pass takes both under the lock, reads
 * a value and sends it to every waiter, then applies the level. The value comes from a PowerShell
 * helper answering over WMI, or otherwise from the first DDC/CI monitor. A helper that fails to
 * answer is replaced, and one that answers a negative number turns WMI off for the rest of the
 * worker's life.
 */
#include "controls/brightness.h"

#include <algorithm>
#include <charconv>

#include "base/base64.h"
#include "base/utf8.h"
#include "host/app.h"
#include "host/panic.h"
#include "log/log.h"
#include "platform/platform.h"

namespace pelmoran {

BrightnessSlot BRIGHTNESS;

// ---- reply channel ----------------------------------------------------------

void ReplyChannel::send(std::optional<uint32_t> percent) {
  // Only the first send counts; a later one returns without changing the value, so each waiter
  // sees exactly one answer.
  std::lock_guard lock(mutex_);
  if (sent_) return;
  sent_ = true;
  value_ = percent;
  sent_cv_.notify_all();
}

// The outer optional tells a timeout apart from a sent "no reading". The predicate checks sent_,
// so a receive after the send returns at once.
std::optional<std::optional<uint32_t>> ReplyChannel::receive(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  if (!sent_cv_.wait_for(lock, bound, [&] { return sent_; })) return std::nullopt;
  return value_;
}

// ---- the helper's script and answers ----------------------------------------

const std::string& brightness_helper_script() {
  // Every answer is exactly one line written through [Console]::Out; method
  // results are cast to [void] so that nothing else reaches the output.
  static const std::string script =
      "$ErrorActionPreference = 'SilentlyContinue'\n"
      "$methods = @(Get-WmiObject -Namespace root\\wmi -Class WmiMonitorBrightnessMethods)\n"
      "$out = [Console]::Out\n"
      "while ($true) {\n"
      "  $line = [Console]::In.ReadLine()\n"
      "  if ($null -eq $line) { break }\n"
      "  if ($line -eq 'g') {\n"
      "    $first = Get-WmiObject -Namespace root\\wmi -Class WmiMonitorBrightness | Select-Object -First 1\n"
      "    $value = -1\n"
      "    if ($null -ne $first) { $value = [int]$first.CurrentBrightness }\n"
      "    $out.WriteLine([string]$value)\n"
      "  } else {\n"
      "    $level = 0\n"
      "    if ([int]::TryParse($line, [ref]$level)) {\n"
      "      foreach ($m in $methods) { [void]$m.WmiSetBrightness(0, [byte]$level) }\n"
      "    }\n"
      "    $out.WriteLine('ok')\n"
      "  }\n"
      "  $out.Flush()\n"
      "}\n";
  return script;
}

std::vector<std::string> brightness_helper_args() {
  std::string utf16le;
  // Each character becomes its low byte and then its high byte, so 'g' (0x67) gives 0x67 0x00. A
  // script that fails to decode encodes nothing.
  for (char32_t c : decode_utf8(brightness_helper_script()).value_or(std::u32string())) {
    // The script is ASCII: one UTF-16 unit per character.
    utf16le.push_back(static_cast<char>(c & 0xFF));
    utf16le.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return {"-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand",
          base64_encode(utf16le)};
}

// "-2147483648" passes: the loop allows INT32_MAX + 1, which negates to INT32_MIN. "+2147483648"
// passes the loop but fails the range check below. A lone sign or any non-digit gives none.
std::optional<int32_t> parse_helper_integer(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int64_t value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    // Stopping here keeps the int64 from overflowing on a long string of digits.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// ---- DDC/CI arithmetic --------------------------------------------------------

bool ddc_supported(const std::optional<platform::MonitorBrightness>& m) { return m && m->minimum < m->maximum; }

// Callers pass only monitors that ddc_supported accepts, so the divisor is above zero. For minimum
// 0, maximum 50 and current 25, the result is 25 * 100 / 50 = 50. A current below the minimum
// reads 0.
uint32_t ddc_percent(const platform::MonitorBrightness& m) {
  const uint64_t above = m.current < m.minimum ? 0 : m.current - m.minimum;
  // A monitor that reports more than its maximum still reads as 100.
  return static_cast<uint32_t>(std::min<uint64_t>(above * 100 / (m.maximum - m.minimum), 100));
}

// The percent is capped at 100 and the product is taken in 64 bits. For minimum 10, maximum 110
// and percent 30, the result is 10 + 100 * 30 / 100 = 40. Division truncates toward the minimum.
uint32_t ddc_value(const platform::MonitorBrightness& m, uint32_t percent) {
  const uint64_t span = m.maximum - m.minimum;
  return m.minimum + static_cast<uint32_t>(span * std::min<uint32_t>(percent, 100) / 100);
}

// ---- worker -------------------------------------------------------------------

namespace {

// A helper that fails to start gives null, and the worker then uses DDC/CI alone.
std::unique_ptr<platform::PanelHelper> spawn_brightness_helper(platform::Brightness& system) {
  auto helper = system.start_helper(brightness_helper_args());
  if (!helper) return nullptr;
  return std::move(*helper);
}

}  // namespace

void BrightnessWorker::start() {
  thread_ = system_.enter_worker_thread();
  helper_ = spawn_brightness_helper(system_);
  if (!helper_) write_log("WARN", "parlaklık: PowerShell yardımcısı başlatılamadı, sadece DDC/CI kullanılacak");
}

// Callers check that helper_ is set. A timeout marks the helper hung, so replace_helper kills it.
// An end with no bytes means the output closed. An end with bytes still counts as an answer.
std::optional<std::string> BrightnessWorker::query(const std::string& request) {
  if (!helper_->send(request)) return std::nullopt;
  auto line = helper_->read_line(answer_bound_);
  if (!line) return std::nullopt;
  if (line->kind == platform::LineRead::Kind::timeout) {
    helper_hung_ = true;
    return std::nullopt;
  }
  if (line->kind == platform::LineRead::Kind::end && line->bytes.empty()) return std::nullopt;
  if (!is_valid_utf8(line->bytes)) return std::nullopt;
  return std::string(trim_white_space(line->bytes));
}

// The new helper may be null. Every call site needs helper_ set, so after a failed start the
// worker stays on DDC/CI.
void BrightnessWorker::replace_helper() {
  // A helper that stopped answering would never read the end of its input:
  // it is ended rather than left behind.
  if (helper_hung_) helper_->kill();
  helper_hung_ = false;
  auto fresh = spawn_brightness_helper(system_);
  helper_ = std::move(fresh);
}

// filled_ records that the list was read at least once, so apply can reuse it without enumerating
// again.
void BrightnessWorker::enumerate() {
  monitors_ = system_.enumerate_monitors();
  filled_ = true;
}

// A WMI reading wins. A non-numeric or missing answer replaces the helper and falls back to DDC/CI
// for this read only.
std::optional<uint32_t> BrightnessWorker::read_brightness() {
  std::optional<uint32_t> value;
  if (wmi_ && helper_) {
    auto answer = query("g");
    auto number = answer ? parse_helper_integer(*answer) : std::nullopt;
    if (!number) {
      write_log("WARN", "parlaklık: PowerShell yardımcısı yanıt vermedi, yeniden başlatılıyor");
      replace_helper();
    } else if (*number < 0) {
      write_log("INFO", "parlaklık: WMI yok (laptop paneli değil), DDC/CI denenecek");
      wmi_ = false;
    } else {
      value = static_cast<uint32_t>(*number);
    }
  }
  // The list is refreshed on every read, even after a WMI answer, so later applies use current
  // monitors.
  enumerate();
  if (!value) {
    auto first = std::find_if(monitors_.begin(), monitors_.end(), ddc_supported);
    if (first != monitors_.end()) value = ddc_percent(**first);
  }
  if (!value) write_log("INFO", "parlaklık: bu ekran parlaklık kontrolünü desteklemiyor");
  return value;
}

// The level goes to the helper and to every supported monitor. A failed helper query replaces the
// helper without resending the level. Results from set_monitor are ignored.
void BrightnessWorker::apply(uint32_t percent) {
  if (wmi_ && helper_) {
    if (!query(std::to_string(percent))) replace_helper();
  }
  if (!filled_) enumerate();
  for (size_t i = 0; i < monitors_.size(); ++i) {
    if (ddc_supported(monitors_[i])) (void)system_.set_monitor(i, ddc_value(*monitors_[i], percent));
  }
}

// Reading comes before applying, so when a get and a set are taken in the same pass, the get
// reports the level from before the set.
void BrightnessWorker::serve(std::vector<std::shared_ptr<ReplyChannel>> waiters, std::optional<uint32_t> set) {
  if (!waiters.empty()) {
    const auto value = read_brightness();
    for (auto& w : waiters) w->send(value);
  }
  if (set) apply(*set);
}

// The requests are swapped out under the lock and served outside it. Requests arriving meanwhile
// wait for the next pass, and many gets share one read.
bool BrightnessWorker::step() {
  std::vector<std::shared_ptr<ReplyChannel>> waiters;
  std::optional<uint32_t> set;
  {
    std::lock_guard lock(BRIGHTNESS.lock);
    waiters.swap(BRIGHTNESS.request.waiters);
    set = std::exchange(BRIGHTNESS.request.pending_set, std::nullopt);
  }
  if (waiters.empty() && !set) return false;
  serve(std::move(waiters), set);
  return true;
}

void BrightnessWorker::serve_next() {
  {
    std::unique_lock lock(BRIGHTNESS.lock);
    // The predicate covers requests posted before the wait began, as well as spurious wakeups.
    BRIGHTNESS.wake.wait(lock, [] {
      return !BRIGHTNESS.request.waiters.empty() || BRIGHTNESS.request.pending_set.has_value();
    });
  }
  (void)step();
}

void BrightnessWorker::run() {
  start();
  for (;;) host::run_guarded([this] { serve_next(); });
}

void init_brightness_worker(host::App& app) {
  // Marked created only once the thread runs: a start that fails (and
  // throws) leaves the next request to try again.
  std::lock_guard lock(BRIGHTNESS.lock);
  if (BRIGHTNESS.created) return;
  BRIGHTNESS.request = {};
  // The worker is built on the new thread, so the helper and monitor state live there. The lambda
  // holds app by reference, so app must outlive the thread.
  app.spawn_thread([&app] { BrightnessWorker(app.platform().brightness).run(); });
  BRIGHTNESS.created = true;
}

std::shared_ptr<ReplyChannel> request_brightness(host::App& app) {
  auto channel = std::make_shared<ReplyChannel>();
  // Starting the worker before queuing means a first request always has a thread to wake.
  init_brightness_worker(app);
  {
    std::lock_guard lock(BRIGHTNESS.lock);
    BRIGHTNESS.request.waiters.push_back(channel);
  }
  BRIGHTNESS.wake.notify_one();
  return channel;
}

// ---- commands -------------------------------------------------------------------

std::vector<CommandSpec> brightness_commands() {
  return {
      command("get_brightness", Mode::task,
              [](CommandContext& ctx) -> Answer {
                auto answer = request_brightness(*ctx.app)->receive(kBrightnessReplyWait);
                // A timeout and "no reading" both answer JSON null.
                if (!answer || !*answer) return host::Json();
                return host::Json(**answer);
              }),
      command(
          "set_brightness", Mode::task,
          [](CommandContext& ctx, uint32_t level) -> Answer {
            init_brightness_worker(*ctx.app);
            {
              std::lock_guard lock(BRIGHTNESS.lock);
              // A level of 150 is stored as 100, and it replaces any level not yet applied. The
              // command returns before the level takes effect.
              BRIGHTNESS.request.pending_set = std::min<uint32_t>(level, 100);
            }
            BRIGHTNESS.wake.notify_one();
            return host::Json();
          },
          arg<uint32_t>("level")),
  };
}

}  // namespace pelmoran
