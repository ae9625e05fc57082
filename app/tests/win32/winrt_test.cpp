// The Windows Runtime plumbing: strings, reaching classes, and the bounded
// wait for asynchronous operations (against an operation of the test's own).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/com.h"
#include "platform/win32/winrt/activation.h"
#include "platform/win32/winrt/async.h"
#include "platform/win32/winrt/hstring.h"

namespace {

using namespace platform::win32;
using namespace platform::win32::winrt;
using namespace std::chrono_literals;

TEST(WinrtStringTest, ConvertsToUtf8WithLoneSurrogatesReplaced) {
  struct Case {
    std::wstring utf16;
    std::string utf8;
  };
  // Each row pairs UTF-16 input with its expected UTF-8. A proper surrogate pair becomes one
  // four-byte sequence. Each unpaired unit becomes the same three-byte replacement sequence: a
  // high one followed by a normal letter, a low one with nothing before it, a high one at the end,
  // or both in reverse order.
  const Case cases[] = {
      {L"", ""},
      {L"Şarkı – é", "\xC5\x9E" "ark\xC4\xB1 \xE2\x80\x93 \xC3\xA9"},
      {std::wstring{L'a', wchar_t(0xD83C), wchar_t(0xDFB5)}, "a\xF0\x9F\x8E\xB5"},     // a pair
      {std::wstring{L'a', wchar_t(0xD83C), L'b'}, "a\xEF\xBF\xBD" "b"},                // high alone
      {std::wstring{wchar_t(0xDFB5), L'b'}, "\xEF\xBF\xBD" "b"},                       // low alone
      {std::wstring{L'x', wchar_t(0xD83C)}, "x\xEF\xBF\xBD"},                          // high at the end
      {std::wstring{wchar_t(0xDFB5), wchar_t(0xD83C)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},    // the wrong order
  };
  for (const auto& c : cases) {
    HString s = HString::from(c.utf16);
    // view() must return the UTF-16 unchanged, lone surrogates included, so the replacement
    // happens only in utf8().
    EXPECT_EQ(s.view(), c.utf16);
    EXPECT_EQ(s.utf8(), c.utf8);
  }
  // Checks the other direction: text built from UTF-8 converts back to the same bytes.
  EXPECT_EQ(HString::from_utf8("Şarkı").utf8(), "Şarkı");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Any runtime object, asked for by IInspectable's id.
struct IAnything : IInspectable {
  // Reuses IInspectable's own id, so the type asks for nothing beyond IInspectable.
  static constexpr GUID iid = kIInspectableId;
};

TEST(WinrtActivationTest, AClassTheSystemDoesNotHaveFailsAtOnce) {
  // The activation calls run inside a multithreaded apartment that lasts until the end of the
  // test.
  ComApartment mta(COINIT_MULTITHREADED);
  HRESULT hr = S_OK;
  // hr receives the failure code through the pointer, while the returned factory is empty.
  auto factory = factory_of<IAnything>(L"Pelmoran.Tests.NoSuchClass", &hr);
  EXPECT_FALSE(factory);
  EXPECT_TRUE(FAILED(hr));
  // Instance creation is checked on its own, reusing hr for its code.
  auto instance = activate<IAnything>(L"Pelmoran.Tests.NoSuchClass", &hr);
  EXPECT_FALSE(instance);
  EXPECT_TRUE(FAILED(hr));
}

// An IAsyncOperation<UInt32> that the test completes, fails or leaves running.
class TestOperation final : public IAsyncOperation<UInt32>, public IAsyncInfo {
 public:
  // The object starts with one reference, and adopt takes that reference without adding another.
  // The private constructor leaves make as the only way to create one.
  static ComPtr<TestOperation> make() { return ComPtr<TestOperation>::adopt(new TestOperation()); }

  void complete(UINT32 value) { finish(AsyncStatus::Completed, value, S_OK); }
  // A failed operation stores 0 as its value. GetResults never returns it, because the status is
  // not Completed.
  void fail(HRESULT code) { finish(AsyncStatus::Error, 0, code); }

  // The tests read these counters to see whether await cancelled the operation or registered a
  // completion handler.
  std::atomic<int> cancels{0};
  std::atomic<int> handlers_set{0};

  // IUnknown (one object, two interfaces)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** out) override {
    // IUnknown, IInspectable and the operation id all map to the same base pointer, so the
    // object's identity is consistent. IAsyncInfo maps to the other base.
    if (wanted == IID_IUnknown || wanted == kIInspectableId || wanted == IAsyncOperation<UInt32>::iid) {
      *out = static_cast<IAsyncOperation<UInt32>*>(this);
    } else if (wanted == kIAsyncInfoId) {
      *out = static_cast<IAsyncInfo*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // A successful lookup hands the caller a reference of its own, which the caller releases.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    // The destructor is private, so only the last Release deletes the object.
    if (left == 0) delete this;
    return left;
  }
  // IInspectable
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
  // IAsyncOperation<UInt32>
  HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOperationCompletedHandler<UInt32>* handler) override {
    // Counts every registration. This is how a test sees that await registered no handler for an
    // operation that had already finished.
    ++handlers_set;
    ComPtr<IAsyncOperationCompletedHandler<UInt32>> call_now;
    {
      std::lock_guard lock(mutex_);
      handler_ = ComPtr<IAsyncOperationCompletedHandler<UInt32>>::retain(handler);
      // If the operation finished before the handler arrived, the handler is still called, once,
      // right here.
      if (status_ != AsyncStatus::Started) call_now = handler_;
    }
    // The handler is invoked outside the lock. The handler may call GetResults or get_Status,
    // which take the same non-recursive mutex.
    if (call_now) call_now->Invoke(this, status_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOperationCompletedHandler<UInt32>**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetResults(UINT32* result) override {
    std::lock_guard lock(mutex_);
    // Results exist only after Completed. A running or failed operation returns
    // E_ILLEGAL_STATE_CHANGE.
    if (status_ != AsyncStatus::Completed) return E_ILLEGAL_STATE_CHANGE;
    *result = value_;
    return S_OK;
  }
  // IAsyncInfo
  HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) override {
    *id = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) override {
    std::lock_guard lock(mutex_);
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) override {
    std::lock_guard lock(mutex_);
    *code = error_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Cancel() override {
    // Cancel only counts the call and leaves the status at Started. The tests can therefore still
    // complete the operation after a timeout.
    ++cancels;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

 private:
  static constexpr HRESULT E_ILLEGAL_STATE_CHANGE = static_cast<HRESULT>(0x8000000D);
  TestOperation() = default;
  ~TestOperation() = default;

  // The new state and the handler copy are taken together under the lock. The handler is then
  // called outside the lock. If no handler is set yet, put_Completed calls it when it arrives.
  void finish(AsyncStatus status, UINT32 value, HRESULT error) {
    ComPtr<IAsyncOperationCompletedHandler<UInt32>> handler;
    {
      std::lock_guard lock(mutex_);
      status_ = status;
      value_ = value;
      error_ = error;
      handler = handler_;
    }
    if (handler) handler->Invoke(this, status);
  }

  std::mutex mutex_;
  AsyncStatus status_ = AsyncStatus::Started;
  UINT32 value_ = 0;
  HRESULT error_ = S_OK;
  ComPtr<IAsyncOperationCompletedHandler<UInt32>> handler_;
  // Starts at 1 for the reference that make hands out.
  std::atomic<ULONG> references_{1};
};

class WinrtAwaitTest : public ::testing::Test {
 protected:
  // Each test in this fixture runs inside a multithreaded apartment for its whole duration.
  ComApartment mta{COINIT_MULTITHREADED};
};

TEST_F(WinrtAwaitTest, TakesTheResultOfAnOperationThatCompletesOnAnotherThread) {
  auto op = TestOperation::make();
  // The thread captures its own ComPtr, so the operation outlives the wait even if await returns
  // first.
  std::thread completer([op] {
    // The delay lets await begin waiting before completion arrives. The other order is covered by
    // put_Completed calling the handler at once.
    std::this_thread::sleep_for(50ms);
    op->complete(42);
  });
  UINT32 value = 0;
  EXPECT_EQ(await<UInt32>(op.get(), &value), S_OK);
  completer.join();
  EXPECT_EQ(value, 42u);
  // A successful wait never cancels.
  EXPECT_EQ(op->cancels, 0);
}

TEST_F(WinrtAwaitTest, AFinishedOperationIsNotWaitedFor) {
  auto op = TestOperation::make();
  op->complete(7);
  UINT32 value = 0;
  EXPECT_EQ(await<UInt32>(op.get(), &value), S_OK);
  EXPECT_EQ(value, 7u);
  // No handler was registered, so await read the finished status directly.
  EXPECT_EQ(op->handlers_set, 0);

  auto failed = TestOperation::make();
  failed->fail(E_ACCESSDENIED);
  value = 5;
  EXPECT_EQ(await<UInt32>(failed.get(), &value), E_ACCESSDENIED);
  // On failure the operation's error code is returned and the output keeps its previous value, 5.
  EXPECT_EQ(value, 5u);
}

TEST_F(WinrtAwaitTest, AFailureReportedLaterIsTheOperationsError) {
  auto op = TestOperation::make();
  std::thread completer([op] {
    std::this_thread::sleep_for(20ms);
    op->fail(HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  });
  UINT32 value = 0;
  EXPECT_EQ(await<UInt32>(op.get(), &value), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  completer.join();
}

TEST_F(WinrtAwaitTest, AnOperationThatNeverEndsIsCancelledWhenTheLimitRunsOut) {
  auto op = TestOperation::make();
  UINT32 value = 9;
  // No completion within 100 ms gives kWaitTimedOut, leaves value at 9 and cancels exactly once.
  EXPECT_EQ(await<UInt32>(op.get(), &value, 100ms), kWaitTimedOut);
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(op->cancels, 1);
  // The operation may still call its handler after the waiter has gone.
  op->complete(3);
}

// The waits of one media lookup share a deadline: a wait that comes after the
// deadline has passed gets no time of its own.
TEST_F(WinrtAwaitTest, WaitsUnderOneDeadlineGetOnlyWhatIsLeftOfIt) {
  const auto later = Deadline::after(1h);
  // left() counts down from creation, so a one-hour deadline reports just under or exactly one
  // hour.
  EXPECT_GT(later.left(), 59min);
  EXPECT_LE(later.left(), 1h);
  const Deadline spent(std::chrono::steady_clock::now() - 1s);
  // A deadline already in the past reports 0 ms rather than a negative span.
  EXPECT_EQ(spent.left(), 0ms);

  auto running = TestOperation::make();
  UINT32 value = 9;
  // With nothing left, the running operation times out at once and is still cancelled.
  EXPECT_EQ(await<UInt32>(running.get(), &value, spent), kWaitTimedOut);
  EXPECT_EQ(running->cancels, 1);
  auto finished = TestOperation::make();
  finished->complete(4);
  // A finished operation still yields its result under a spent deadline, because the status is
  // checked before any waiting.
  EXPECT_EQ(await<UInt32>(finished.get(), &value, spent), S_OK);  // nothing to wait for
  EXPECT_EQ(value, 4u);
  running->complete(3);
}

#pragma GCC diagnostic pop

TEST(WinrtAwaitThreadTest, AThreadOfASingleThreadedApartmentDoesNotWait) {
  HRESULT hr = S_OK;
  std::thread sta([&] {
    ComApartment apartment(COINIT_APARTMENTTHREADED);
    auto op = TestOperation::make();
    UINT32 value = 0;
    // The thread joins a single-threaded apartment, where await refuses with RPC_E_WRONG_THREAD
    // instead of blocking. hr is read only after the join.
    hr = await<UInt32>(op.get(), &value);
  });
  sta.join();
  EXPECT_EQ(hr, RPC_E_WRONG_THREAD);
}

}  // namespace
