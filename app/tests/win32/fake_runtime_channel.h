#pragma once
// The test's end of the channel to the stand-in runtime inside a program the
// test starts (fake_runtime/fake_channel.h): made before the program starts,
// named to it through the environment the program inherits.
#include <windows.h>

#include <algorithm>
#include <string>

#include "fake_runtime/fake_channel.h"
#include "platform/win32/handle.h"
#include "platform/win32/text.h"
#include "win32_test_support.h"

namespace win32_test {

class FakeRuntimeChannel {
 public:
  FakeRuntimeChannel()
      : name_(L"Local\\" + platform::win32::widen(unique_name("pelmoran-fake-webview2"))),
        mapping_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FakeChannel),
                                    name_.c_str())),
        lock_(CreateMutexW(nullptr, FALSE, (name_ + kFakeChannelLock).c_str())),
        fail_(CreateEventW(nullptr, FALSE, FALSE, (name_ + kFakeChannelFail).c_str())),
        message_(CreateEventW(nullptr, FALSE, FALSE, (name_ + kFakeChannelMessage).c_str())),
        answer_(CreateEventW(nullptr, FALSE, FALSE, (name_ + kFakeChannelAnswer).c_str())) {
    if (mapping_) block_ = static_cast<FakeChannel*>(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (block_) set_delays(-1, -1);
  }
  ~FakeRuntimeChannel() {
    if (block_) UnmapViewOfFile(block_);
  }
  FakeRuntimeChannel(const FakeRuntimeChannel&) = delete;
  FakeRuntimeChannel& operator=(const FakeRuntimeChannel&) = delete;

  bool made() const { return block_ && lock_ && fail_ && message_ && answer_; }
  const std::wstring& name() const { return name_; }

  FakeChannel read() const {
    FakeChannel copy{};
    with_block([&](FakeChannel& block) { copy = block; });
    return copy;
  }

  // The time each environment (controller) creation asked from now on takes;
  // negative for the one the program's environment gave.
  void set_delays(LONG environment_ms, LONG controller_ms) {
    with_block([&](FakeChannel& block) {
      block.environment_delay_ms = environment_ms;
      block.controller_delay_ms = controller_ms;
    });
  }

  // A call of the page in `window`, sent with the next end_browser() or deliver().
  void queue_message(HWND window, const std::wstring& text,
                     const std::wstring& source = L"https://pelmoran.localhost/index.html") {
    with_block([&](FakeChannel& block) {
      if (block.queued >= kFakeChannelMessages) return;
      FakePageMessage& message = block.messages[block.queued++];
      message.parent = reinterpret_cast<ULONGLONG>(window);
      lstrcpynW(message.source, source.c_str(), static_cast<int>(std::size(message.source)));
      lstrcpynW(message.text, text.c_str(), static_cast<int>(std::size(message.text)));
    });
  }

  void end_browser() const { SetEvent(fail_.get()); }
  void deliver() const { SetEvent(message_.get()); }
  // Every creation under way answered now, but the page of `held` (none: all).
  void answer_now(HWND held = nullptr) {
    with_block([&](FakeChannel& block) { block.held_window = reinterpret_cast<ULONGLONG>(held); });
    SetEvent(answer_.get());
  }

  bool live(HWND window) const {
    const FakeChannel now = read();
    return listed(now.live, now.live_count, window);
  }
  bool pending(HWND window) const {
    const FakeChannel now = read();
    return listed(now.pending, now.pending_count, window);
  }
  // Some web view or environment is being made.
  bool making() const {
    const FakeChannel now = read();
    return now.pending_count > 0 || now.environments_asked > now.environments_answered;
  }

  static bool listed(const ULONGLONG* windows, LONG count, HWND window) {
    const ULONGLONG* end = windows + std::clamp<LONG>(count, 0, kFakeChannelWindows);
    return std::find(windows, end, reinterpret_cast<ULONGLONG>(window)) != end;
  }

 private:
  template <class Work>
  void with_block(Work work) const {
    if (!block_) return;
    WaitForSingleObject(lock_.get(), INFINITE);
    work(*block_);
    ReleaseMutex(lock_.get());
  }

  std::wstring name_;
  platform::win32::Handle mapping_;
  platform::win32::Handle lock_;
  platform::win32::Handle fail_;
  platform::win32::Handle message_;
  platform::win32::Handle answer_;
  FakeChannel* block_ = nullptr;
};

}  // namespace win32_test
