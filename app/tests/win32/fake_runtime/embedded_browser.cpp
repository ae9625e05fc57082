// A stand-in for the WebView2 runtime's library, for the tests under Wine.
// Its environment entry records how it was called and answers later, from the
// caller's message loop. Its objects are generic: every method of every kind
// goes through one vtable of numbered slots, which records the call (object,
// kind, slot, first argument) and does what the documented slot does where the
// program needs an answer: hand out an object, keep an event handler, answer
// a completion handler. It calls the program's handlers through raw vtable
// slots, independently of the program's own declarations. A test that
// started the program steers it from outside (fake_channel.h).
#include <windows.h>
#include <objbase.h>
#include <eventtoken.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_call.h"
#include "fake_channel.h"

namespace {

struct Object;
using SlotFn = HRESULT(STDMETHODCALLTYPE*)(Object* self, INT_PTR a, INT_PTR b, INT_PTR c);

struct Object {
  const SlotFn* vtable;
  FakeKind kind;
  int number;
  LONG refs = 1;
  Object* partner = nullptr;          // a controller's web view, a web view's controller
  HWND parent = nullptr;              // a controller's window
  int browser = 0;                    // an environment's browser process, counted from 1
  int value = 0;                      // the kind of a failed process, of a key event
  int key = 0;                        // a key event's virtual key
  std::wstring uri;                   // a navigation's address, a message's source
  std::wstring text;                  // a message's text
  std::map<int, IUnknown*> handlers;  // event handlers, by the slot that added them
};

FakeRuntimeCall last_call{};
FakeRuntimeState state{};
int objects_made = 0;
std::vector<Object*> live_web_views;  // objects are never freed: the tests are short
std::vector<HWND> pending_controllers;  // the windows of the creations under way
int browser = 1;                        // ends when a test says so; the next is another

// The test that started this process, where one did (fake_channel.h): read
// when the first environment is asked for, kept for the process's life.
class Channel {
 public:
  static Channel* get() {
    static Channel* channel = open();
    return channel;
  }

  // Runs `work` on the block while the test cannot look.
  template <class Work>
  void with_block(Work work) {
    WaitForSingleObject(lock_, INFINITE);
    work(*block_);
    ReleaseMutex(lock_);
  }

  bool failure_asked() const { return WaitForSingleObject(fail_, 0) == WAIT_OBJECT_0; }
  bool messages_asked() const { return WaitForSingleObject(message_, 0) == WAIT_OBJECT_0; }
  bool answers_asked() const { return WaitForSingleObject(answer_, 0) == WAIT_OBJECT_0; }

 private:
  static Channel* open() {
    wchar_t name[MAX_PATH];
    if (!GetEnvironmentVariableW(kFakeChannelVariable, name, MAX_PATH)) return nullptr;
    const std::wstring base = name;
    auto* channel = new Channel;
    channel->mapping_ = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, base.c_str());
    channel->lock_ = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, (base + kFakeChannelLock).c_str());
    channel->fail_ = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (base + kFakeChannelFail).c_str());
    channel->message_ = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (base + kFakeChannelMessage).c_str());
    channel->answer_ = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (base + kFakeChannelAnswer).c_str());
    if (channel->mapping_) {
      channel->block_ = static_cast<FakeChannel*>(MapViewOfFile(channel->mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    if (!channel->block_ || !channel->lock_ || !channel->fail_ || !channel->message_ || !channel->answer_) {
      delete channel;
      return nullptr;
    }
    return channel;
  }

  Channel() = default;
  ~Channel() {
    if (block_) UnmapViewOfFile(block_);
    for (HANDLE h : {mapping_, lock_, fail_, message_, answer_}) {
      if (h) CloseHandle(h);
    }
  }

  HANDLE mapping_ = nullptr;
  HANDLE lock_ = nullptr;
  HANDLE fail_ = nullptr;
  HANDLE message_ = nullptr;
  HANDLE answer_ = nullptr;
  FakeChannel* block_ = nullptr;
};

// Tells the test which windows have a live web view and which wait for one.
void publish() {
  Channel* channel = Channel::get();
  if (!channel) return;
  channel->with_block([](FakeChannel& block) {
    block.live_count = 0;
    for (Object* view : live_web_views) {
      if (block.live_count < kFakeChannelWindows) {
        block.live[block.live_count++] = reinterpret_cast<ULONGLONG>(view->partner->parent);
      }
    }
    block.pending_count = 0;
    for (HWND parent : pending_controllers) {
      if (block.pending_count < kFakeChannelWindows) {
        block.pending[block.pending_count++] = reinterpret_cast<ULONGLONG>(parent);
      }
    }
  });
}

void count(LONG FakeChannel::*field) {
  if (Channel* channel = Channel::get()) channel->with_block([field](FakeChannel& block) { ++(block.*field); });
}

// The time a creation takes: the test's, or the variable's.
int delay_of(LONG FakeChannel::*field) {
  static const int inherited = [] {
    wchar_t text[16];
    return GetEnvironmentVariableW(kFakeDelayVariable, text, 16) ? _wtoi(text) : 0;
  }();
  int delay = state.answer_delay_ms > 0 ? state.answer_delay_ms : inherited;
  if (Channel* channel = Channel::get()) {
    channel->with_block([&](FakeChannel& block) {
      if (block.*field >= 0) delay = block.*field;
    });
  }
  return delay;
}

constexpr GUID kUnknown{0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kEnvironment{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
constexpr GUID kEnvironment10{0xee0eb9df, 0x6f12, 0x46ce, {0xb5, 0x3f, 0x3f, 0x47, 0xb9, 0xc9, 0x28, 0xe0}};
constexpr GUID kController{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
constexpr GUID kController2{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
constexpr GUID kWebView{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
constexpr GUID kWebView4{0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
constexpr GUID kSettings{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
constexpr GUID kSettings3{0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
constexpr GUID kSettings5{0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
constexpr GUID kSettings6{0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};
constexpr GUID kControllerOptions{0x12aae616, 0x8ccb, 0x44ec, {0xbc, 0xb3, 0xeb, 0x18, 0x31, 0x88, 0x16, 0x35}};
constexpr GUID kControllerOptions3{0xb32b191a, 0x8998, 0x57ca, {0xb7, 0xcb, 0xe0, 0x46, 0x17, 0xe4, 0xce, 0x4a}};
constexpr GUID kControllerOptions4{0x21eb052f, 0xad39, 0x555e, {0x82, 0x4a, 0xc8, 0x7b, 0x09, 0x1d, 0x4d, 0x36}};

// The interfaces each kind answers to.
std::vector<GUID> interfaces_of(FakeKind kind) {
  switch (kind) {
    case kFakeEnvironment:
      if (state.environment_not_an_environment) return {kUnknown};
      if (state.offers_controller_options) return {kUnknown, kEnvironment, kEnvironment10};
      return {kUnknown, kEnvironment};
    case kFakeController: return {kUnknown, kController, kController2};
    case kFakeWebView: return {kUnknown, kWebView, kWebView4};
    case kFakeSettings: return {kUnknown, kSettings, kSettings3, kSettings5, kSettings6};
    case kFakeControllerOptions: return {kUnknown, kControllerOptions, kControllerOptions3, kControllerOptions4};
    default: return {kUnknown};
  }
}

// Runs later, from the message loop of the thread that asked.
std::map<UINT_PTR, std::function<void()>> pending;
std::map<UINT_PTR, HWND> controller_timers;  // the window each controller creation is for

void CALLBACK fire(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  auto it = pending.find(timer);
  if (it == pending.end()) return;
  auto work = std::move(it->second);
  pending.erase(it);
  controller_timers.erase(timer);
  work();
}

UINT_PTR later(std::function<void()> work, int delay_ms = 0) {
  const UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(std::max(10, delay_ms)), fire);
  pending[timer] = std::move(work);
  return timer;
}

// A handler's Invoke comes right after IUnknown's three methods.
void invoke(IUnknown* handler, INT_PTR first, void* second) {
  using InvokeFn = HRESULT(STDMETHODCALLTYPE*)(IUnknown * self, INT_PTR first, void* second);
  auto fn = reinterpret_cast<InvokeFn>((*reinterpret_cast<void***>(handler))[3]);
  fn(handler, first, second);
}

void record(const Object* self, int slot, INT_PTR arg) {
  if (state.record_count < static_cast<int>(sizeof state.records / sizeof state.records[0])) {
    state.records[state.record_count++] = {self->number, self->kind, slot, static_cast<long long>(arg)};
  }
}

Object* make(FakeKind kind);

template <class T>
T* out(INT_PTR p) {
  return reinterpret_cast<T*>(p);
}

void release_handlers(Object* object) {
  for (auto& [slot, handler] : object->handlers) handler->Release();
  object->handlers.clear();
}

void close_controller(Object* controller) {
  Object* view = controller->partner;
  release_handlers(controller);
  release_handlers(view);
  for (auto it = live_web_views.begin(); it != live_web_views.end(); ++it) {
    if (*it == view) {
      live_web_views.erase(it);
      break;
    }
  }
  state.live_web_views = static_cast<int>(live_web_views.size());
  publish();
}

HRESULT start_controller(const Object* environment, HWND parent, IUnknown* completed) {
  ++state.controllers_asked;
  if (!completed) return E_POINTER;
  completed->AddRef();
  pending_controllers.push_back(parent);
  publish();
  const UINT_PTR timer = later([completed, parent, made_by = environment->browser] {
    pending_controllers.erase(std::find(pending_controllers.begin(), pending_controllers.end(), parent));
    if (made_by != browser) {
      // Its browser process has ended since.
      invoke(completed, HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
    } else if (state.controller_failures > 0) {
      --state.controller_failures;
      invoke(completed, state.controller_error, nullptr);
    } else {
      Object* controller = make(kFakeController);
      Object* view = make(kFakeWebView);
      controller->partner = view;
      controller->parent = parent;
      view->partner = controller;
      live_web_views.push_back(view);
      state.live_web_views = static_cast<int>(live_web_views.size());
      invoke(completed, S_OK, controller);
      --controller->refs;
    }
    publish();
    completed->Release();
  }, delay_of(&FakeChannel::controller_delay_ms));
  controller_timers[timer] = parent;
  return S_OK;
}

bool is_event_registration(FakeKind kind, int slot) {
  if (kind == kFakeController) return slot == 19;  // AcceleratorKeyPressed
  for (int s : {7, 17, 23, 25, 34, 44, 55, 75}) {
    if (s == slot) return true;
  }
  return false;
}

HRESULT keep_handler(Object* self, int slot, INT_PTR handler_arg, INT_PTR token) {
  auto* handler = reinterpret_cast<IUnknown*>(handler_arg);
  handler->AddRef();
  if (self->handlers.count(slot)) self->handlers[slot]->Release();
  self->handlers[slot] = handler;
  out<EventRegistrationToken>(token)->value = slot;
  return S_OK;
}

// A text handed out as the runtime does: the caller frees it.
void hand_out(const std::wstring& text, INT_PTR to) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  CopyMemory(copy, text.c_str(), bytes);
  *out<wchar_t*>(to) = copy;
}

HRESULT call(Object* self, int slot, INT_PTR a, INT_PTR b, INT_PTR c) {
  switch (slot) {
    case 0: {
      void** wanted = out<void*>(b);
      for (const GUID& id : interfaces_of(self->kind)) {
        if (IsEqualGUID(id, *reinterpret_cast<const GUID*>(a))) {
          ++self->refs;
          *wanted = self;
          return S_OK;
        }
      }
      *wanted = nullptr;
      return E_NOINTERFACE;
    }
    case 1: return ++self->refs;
    case 2: return --self->refs;
    default: break;
  }
  record(self, slot, a);
  switch (self->kind) {
    case kFakeEnvironment:
      if (slot == 3) {  // CreateCoreWebView2Controller
        return start_controller(self, reinterpret_cast<HWND>(a), reinterpret_cast<IUnknown*>(b));
      }
      if (slot == 20) {                                                           // CreateCoreWebView2ControllerOptions
        *out<Object*>(a) = make(kFakeControllerOptions);
        return S_OK;
      }
      if (slot == 21) {  // ...ControllerWithOptions
        return start_controller(self, reinterpret_cast<HWND>(a), reinterpret_cast<IUnknown*>(c));
      }
      return E_NOTIMPL;
    case kFakeController:
      if (is_event_registration(self->kind, slot)) return keep_handler(self, slot, a, b);
      if (slot == 24) close_controller(self);  // Close
      if (slot == 25) {                        // get_CoreWebView2
        ++self->partner->refs;
        *out<Object*>(a) = self->partner;
      }
      return S_OK;
    case kFakeWebView:
      if (slot == 3) {  // get_Settings
        *out<Object*>(a) = make(kFakeSettings);
        return S_OK;
      }
      if (is_event_registration(self->kind, slot)) return keep_handler(self, slot, a, b);
      if (slot == 27) {  // AddScriptToExecuteOnDocumentCreated: done at once
        invoke(reinterpret_cast<IUnknown*>(b), S_OK, const_cast<wchar_t*>(L"script"));
        return S_OK;
      }
      return S_OK;
    case kFakeNavigationArgs:
      if (slot == 3) hand_out(self->uri, a);  // get_Uri
      return S_OK;
    case kFakeWebMessageArgs:
      if (slot == 3) hand_out(self->uri, a);   // get_Source
      if (slot == 5) hand_out(self->text, a);  // TryGetWebMessageAsString
      return S_OK;
    case kFakeAcceleratorKeyArgs:
      if (slot == 3) *out<int>(a) = self->value;  // get_KeyEventKind
      if (slot == 4) *out<UINT>(a) = self->key;   // get_VirtualKey
      return S_OK;
    case kFakeProcessFailedArgs:
      if (slot == 3) *out<int>(a) = self->value;  // get_ProcessFailedKind
      return S_OK;
    default:
      return S_OK;  // settings, options and args: the puts are recorded
  }
}

template <int N>
HRESULT STDMETHODCALLTYPE slot(Object* self, INT_PTR a, INT_PTR b, INT_PTR c) {
  return call(self, N, a, b, c);
}

template <size_t... I>
constexpr std::array<SlotFn, sizeof...(I)> make_vtable(std::index_sequence<I...>) {
  return {&slot<static_cast<int>(I)>...};
}

constexpr auto kVtable = make_vtable(std::make_index_sequence<96>());

Object* make(FakeKind kind) {
  auto* object = new Object;
  object->vtable = kVtable.data();
  object->kind = kind;
  object->number = ++objects_made;
  return object;
}

// Raises the event registered at `slot` on the live web views (or their
// controllers), with arguments of that kind made by `fill`: on the one of that
// index (in order of making), or on every one for a negative index.
int raise(bool on_controller, int slot, FakeKind args_kind, const std::function<void(Object&)>& fill, int index = -1) {
  int told = 0;
  std::vector<Object*> views = live_web_views;
  if (index >= 0) views = index < static_cast<int>(views.size()) ? std::vector<Object*>{views[index]} : std::vector<Object*>{};
  for (Object* view : views) {
    Object* sender = on_controller ? view->partner : view;
    auto it = sender->handlers.find(slot);
    if (it == sender->handlers.end()) continue;
    Object* args = make(args_kind);
    fill(*args);
    IUnknown* handler = it->second;
    handler->AddRef();
    invoke(handler, reinterpret_cast<INT_PTR>(sender), args);
    handler->Release();
    ++told;
  }
  return told;
}

int raise(int slot, FakeKind args_kind, int value, const wchar_t* uri, int index = -1) {
  return raise(false, slot, args_kind, [&](Object& args) {
    args.value = value;
    args.uri = uri ? uri : L"";
  }, index);
}

// The page messages the test queued, each from the web view of its window
// among `views`.
void deliver_queued(const std::vector<Object*>& views) {
  std::vector<FakePageMessage> messages;
  Channel::get()->with_block([&](FakeChannel& block) {
    messages.assign(block.messages, block.messages + std::clamp<LONG>(block.queued, 0, kFakeChannelMessages));
    block.queued = 0;
  });
  for (const FakePageMessage& message : messages) {
    for (Object* view : views) {
      if (reinterpret_cast<ULONGLONG>(view->partner->parent) != message.parent) continue;
      auto it = view->handlers.find(34);  // WebMessageReceived
      if (it == view->handlers.end()) continue;
      Object* args = make(kFakeWebMessageArgs);
      args->uri = message.source;
      args->text = message.text;
      IUnknown* handler = it->second;
      handler->AddRef();
      invoke(handler, reinterpret_cast<INT_PTR>(view), args);
      handler->Release();
      count(&FakeChannel::messages_delivered);
    }
  }
}

// The browser process ends: every live web view hears it, and neither they
// nor their environment work any more.
void end_browser() {
  const std::vector<Object*> views = live_web_views;
  ++browser;
  count(&FakeChannel::browser_ends);
  raise(25, kFakeProcessFailedArgs, 0, nullptr);  // browser process exited
  live_web_views.clear();
  state.live_web_views = 0;
  publish();
  deliver_queued(views);
}

// Every answer still waiting for its time, now, but the held window's.
void answer_now() {
  ULONGLONG held = 0;
  Channel::get()->with_block([&](FakeChannel& block) { held = block.held_window; });
  std::vector<std::function<void()>> works;
  for (auto it = pending.begin(); it != pending.end();) {
    const auto parent = controller_timers.find(it->first);
    if (held && parent != controller_timers.end() && reinterpret_cast<ULONGLONG>(parent->second) == held) {
      ++it;
      continue;
    }
    KillTimer(nullptr, it->first);
    controller_timers.erase(it->first);
    works.push_back(std::move(it->second));
    it = pending.erase(it);
  }
  for (auto& work : works) work();
}

void CALLBACK look_at_channel(HWND, UINT, UINT_PTR, DWORD) {
  Channel* channel = Channel::get();
  if (channel->answers_asked()) answer_now();
  if (channel->failure_asked()) end_browser();
  if (channel->messages_asked()) deliver_queued(live_web_views);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, const wchar_t* user_data_folder, IUnknown* options,
    IUnknown* handler) {
  ++last_call.calls;
  last_call.check_running_instance = check_running_instance;
  last_call.runtime_type = runtime_type;
  lstrcpynW(last_call.user_data_folder, user_data_folder ? user_data_folder : L"", MAX_PATH);
  last_call.had_options = options != nullptr;
  if (!GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", last_call.default_background, 16)) {
    last_call.default_background[0] = L'\0';
  }
  last_call.answered = false;
  if (!handler) return E_POINTER;
  static const bool watched = Channel::get() && SetTimer(nullptr, 0, 20, look_at_channel) != 0;
  (void)watched;
  count(&FakeChannel::environments_asked);
  handler->AddRef();
  later([handler] {
    if (state.environment_failures > 0) {
      --state.environment_failures;
      invoke(handler, state.environment_error, nullptr);
    } else {
      Object* environment = make(kFakeEnvironment);
      environment->browser = browser;
      ++state.environments_made;
      count(&FakeChannel::environments_made);
      invoke(handler, S_OK, environment);
      --environment->refs;
    }
    count(&FakeChannel::environments_answered);
    last_call.answered = true;
    handler->Release();
  }, delay_of(&FakeChannel::environment_delay_ms));
  return S_OK;
}

extern "C" __declspec(dllexport) const FakeRuntimeCall* fake_runtime_last_call() { return &last_call; }

extern "C" __declspec(dllexport) FakeRuntimeState* fake_runtime_state() { return &state; }

extern "C" __declspec(dllexport) void fake_runtime_reset() {
  // Answers still due to an earlier test are not given.
  for (const auto& [timer, work] : pending) KillTimer(nullptr, timer);
  pending.clear();
  last_call = FakeRuntimeCall{};
  for (Object* view : std::vector<Object*>(live_web_views)) close_controller(view->partner);
  state = FakeRuntimeState{};
  state.environment_error = kFakeRuntimeError;
  state.controller_error = kFakeRuntimeError;
  state.offers_controller_options = true;
}

extern "C" __declspec(dllexport) int fake_runtime_fail_process(int kind, int index) {
  return raise(25, kFakeProcessFailedArgs, kind, nullptr, index);
}

extern "C" __declspec(dllexport) int fake_runtime_raise(int slot, const wchar_t* uri) {
  switch (slot) {
    case 7:
    case 17: return raise(slot, kFakeNavigationArgs, 0, uri);
    case 23: return raise(slot, kFakePermissionArgs, 0, uri);
    case 75: return raise(slot, kFakeDownloadArgs, 0, uri);
    default: return 0;
  }
}

extern "C" __declspec(dllexport) int fake_runtime_post_message(const wchar_t* source, const wchar_t* text) {
  return raise(false, 34, kFakeWebMessageArgs, [&](Object& args) {
    args.uri = source;
    args.text = text;
  });
}

extern "C" __declspec(dllexport) int fake_runtime_press_key(int kind, int virtual_key) {
  return raise(true, 19, kFakeAcceleratorKeyArgs, [&](Object& args) {
    args.value = kind;
    args.key = virtual_key;
  });
}
