// The default input through PulseAudio's client library (PipeWire speaks it
// too): the default source, recorded as 32-bit floats at its own rate and
// channel count; the server converts whatever the source delivers.
#include <pulse/pulseaudio.h>

#include <memory>
#include <string>

#include "platform/microphone.h"

namespace platform {

namespace {

// How long one step (connecting, a request, starting the stream) may wait
// for the server.
constexpr pa_usec_t kTimeout = 5 * PA_USEC_PER_SEC;

// The server hands recorded audio over in pieces this long. Left to itself it
// picks about two seconds: the level meter would jump, and the end of a
// dictation, still in the server when the stream closes, would be lost.
constexpr pa_usec_t kPiece = 20 * PA_USEC_PER_MSEC;

// Text of the failure returned when the source is not found by name (default_config) or when a
// stream ends in any state other than ready (start).
constexpr const char* kGone = "The requested device is no longer available. For example, it has been unplugged.";

// Turns a library error code, including PA_ERR_TIMEOUT from the waits below, into the failure text
// by appending the library's own message.
std::string backend_error(int code) {
  return std::string("A backend-specific error has occurred: ") + pa_strerror(code);
}

// A connection to the server with its own event thread. Every call into the
// library below holds the event thread's lock.
class Connection {
 public:
  // Creation of the loop can fail and leave it null; open() checks for that, and the destructor
  // skips it.
  Connection() : loop_(pa_threaded_mainloop_new()) {}
  // Stops the event thread before the context is torn down, so no callback runs against a context
  // being released. The loop is freed last because the context was made on its API. The connection
  // is shared by the device and its streams, so this runs only after the last of them is gone.
  ~Connection() {
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  pa_threaded_mainloop* loop() { return loop_; }
  pa_context* context() { return context_; }

  // Connects and waits until the server is ready; false when it cannot.
  bool open() {
    // Returning false leaves whatever was made half-set; the destructor releases it.
    if (!loop_) return false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Pelmoran");
    if (!context_) return false;
    // Set before connecting so that no state change is missed; the handler only wakes the waiter,
    // and the state is read here.
    pa_context_set_state_callback(context_, &Connection::on_state, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    if (pa_threaded_mainloop_start(loop_) < 0) return false;
    Lock lock(*this);
    // Ends on ready or on any failed or terminated state. On a timeout the context is still
    // connecting, so the check below gives false.
    wait_until([this] {
      const auto state = pa_context_get_state(context_);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
  }

  // Runs an operation to its end; the server's error code when it could not
  // be started or did not end in time (0: done).
  int finish(pa_operation* op) {
    // A null operation means the request could not be sent, and the context's error tells why.
    if (!op) return pa_context_errno(context_);
    const bool done = wait_until([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    // Cancelling makes sure the callback never runs after the caller returns. The callbacks write
    // into structs on the caller's stack.
    if (!done) pa_operation_cancel(op);
    pa_operation_unref(op);
    return done ? 0 : PA_ERR_TIMEOUT;
  }

  // Waits (the lock held) until `done` holds, at most kTimeout; false when
  // the time ran out first.
  template <class Done>
  bool wait_until(Done done) {
    // Lives on this stack frame, so the time event is freed before returning so that its callback
    // cannot touch it afterwards.
    struct Timer {
      pa_threaded_mainloop* loop;
      bool expired = false;
    } timer{loop_};
    pa_time_event* event = pa_context_rttime_new(
        context_, pa_rtclock_now() + kTimeout,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
          auto* t = static_cast<Timer*>(self);
          t->expired = true;
          pa_threaded_mainloop_signal(t->loop, 0);
        },
        &timer);
    // Keeps the last evaluation of `done`, so a condition met in the same wake as the timeout
    // still counts as success. The wait releases the lock while sleeping and wakes on any signal,
    // so the condition is checked again on every wake.
    bool held;
    while (!(held = done()) && !timer.expired) pa_threaded_mainloop_wait(loop_);
    if (event) pa_threaded_mainloop_get_api(loop_)->time_free(event);
    return held;
  }

  struct Lock {
    explicit Lock(Connection& c) : loop(c.loop_) { pa_threaded_mainloop_lock(loop); }
    ~Lock() { pa_threaded_mainloop_unlock(loop); }
    pa_threaded_mainloop* loop;
  };

 private:
  // Only wakes a waiter; wait_until reads the state itself.
  static void on_state(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<Connection*>(self)->loop_, 0);
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

class PulseStream final : public CaptureStream {
 public:
  PulseStream(std::shared_ptr<Connection> connection, std::string source, pa_stream* stream, BlockCallback on_block,
              StreamErrorCallback on_error)
      : connection_(std::move(connection)),
        source_(std::move(source)),
        stream_(stream),
        on_block_(std::move(on_block)),
        on_error_(std::move(on_error)) {
    // Both callbacks get `this`. The stream object is heap-allocated and never moved, and the
    // destructor clears them under the lock before the stream is released.
    pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
    pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
  }
  ~PulseStream() override {
    Connection::Lock lock(*connection_);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    // Disconnects only when connect_record succeeded.
    if (started_) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  host::Status start() override {
    Connection::Lock lock(*connection_);
    pa_buffer_attr attr;
    // -1 leaves each field to the server; only the fragment size is set. For example, 20 ms at
    // 48000 Hz stereo float is 960 frames × 2 × 4 = 7680 bytes. PA_STREAM_ADJUST_LATENCY asks the
    // server to size the source's latency to match.
    attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kPiece, pa_stream_get_sample_spec(stream_)));
    if (pa_stream_connect_record(stream_, source_.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
      return host::fail(backend_error(pa_context_errno(connection_->context())));
    }
    // Set before the wait. A failure while starting therefore reaches on_error_ as well as this
    // return.
    started_ = true;
    const bool settled = connection_->wait_until([this] {
      const auto state = pa_stream_get_state(stream_);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled) return host::fail(backend_error(PA_ERR_TIMEOUT));
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return host::fail(kGone);
    return host::Status::success();
  }

 private:
  // Runs on the event thread with the lock held, so on_block_ runs there too. It drains every
  // readable fragment in one call.
  static void on_read(pa_stream* s, size_t, void* self) {
    auto* me = static_cast<PulseStream*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(s) > 0) {
      // Zero bytes means nothing is buffered, and it returns without a drop.
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
      // A hole (no data) is skipped.
      if (data) me->on_block_(SampleBlock{data, bytes / sizeof(float)});
      pa_stream_drop(s);
    }
  }
  static void on_state(pa_stream* s, void* self) {
    auto* me = static_cast<PulseStream*>(self);
    const auto state = pa_stream_get_state(s);
    // Reports failure only after a successful connect, then wakes start's wait in every case.
    if (state == PA_STREAM_FAILED && me->started_ && me->on_error_) {
      me->on_error_(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
    }
    pa_threaded_mainloop_signal(me->connection_->loop(), 0);
  }

  std::shared_ptr<Connection> connection_;
  std::string source_;
  pa_stream* stream_;
  BlockCallback on_block_;
  StreamErrorCallback on_error_;
  bool started_ = false;
};

class PulseDevice final : public CaptureDevice {
 public:
  PulseDevice(std::shared_ptr<Connection> connection, std::string source)
      : connection_(std::move(connection)), source_(std::move(source)) {}

  host::Result<CaptureConfig> default_config() override {
    // The callback runs once per matching source and once more with eol set; `seen` is set only by
    // a real entry.
    struct Found {
      Connection* connection;
      bool seen = false;
      pa_sample_spec spec{};
    } found{connection_.get()};
    Connection::Lock lock(*connection_);
    auto* op = pa_context_get_source_info_by_name(
        connection_->context(), source_.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* self) {
          auto* f = static_cast<Found*>(self);
          if (eol == 0 && info) {
            f->seen = true;
            f->spec = info->sample_spec;
          }
          pa_threaded_mainloop_signal(f->connection->loop(), 0);
        },
        &found);
    if (int failed = connection_->finish(op)) return host::fail(backend_error(failed));
    if (!found.seen) return host::fail(kGone);
    CaptureConfig config;
    config.channels = found.spec.channels;
    config.rate = found.spec.rate;
    // Always f32 with the source's own rate and channels, because the server converts to the float
    // stream requested below.
    config.format = SampleFormat::f32;
    return config;
  }

  host::Result<std::unique_ptr<CaptureStream>> build_stream(const CaptureConfig& config, BlockCallback on_block,
                                                            StreamErrorCallback on_error) override {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, config.rate, static_cast<uint8_t>(config.channels)};
    // pa_sample_spec_valid rejects, among other things, a zero rate or zero channels.
    if (config.format != SampleFormat::f32 || !pa_sample_spec_valid(&spec)) {
      return host::fail("The requested stream configuration is not supported by the device.");
    }
    Connection::Lock lock(*connection_);
    // Made but not connected; start() connects it to this device's source.
    pa_stream* stream = pa_stream_new(connection_->context(), "Dikte", &spec, nullptr);
    if (!stream) return host::fail(backend_error(pa_context_errno(connection_->context())));
    return std::unique_ptr<CaptureStream>(
        std::make_unique<PulseStream>(connection_, source_, stream, std::move(on_block), std::move(on_error)));
  }

 private:
  std::shared_ptr<Connection> connection_;
  std::string source_;
};

class PulseMicrophone final : public Microphone {
 public:
  std::unique_ptr<CaptureDevice> default_input() override {
    // Every call opens its own connection, which the returned device then owns.
    auto connection = std::make_shared<Connection>();
    if (!connection->open()) return nullptr;
    struct Found {
      Connection* connection;
      std::string name;
    } found{connection.get(), {}};
    {
      Connection::Lock lock(*connection);
      auto* op = pa_context_get_server_info(
          connection->context(),
          [](pa_context*, const pa_server_info* info, void* self) {
            auto* f = static_cast<Found*>(self);
            // The name is copied, because `info` is valid only during the callback.
            if (info && info->default_source_name) f->name = info->default_source_name;
            pa_threaded_mainloop_signal(f->connection->loop(), 0);
          },
          &found);
      if (connection->finish(op) != 0) return nullptr;
    }
    // Null when there is no default source, as when the server cannot be reached or the request
    // fails.
    if (found.name.empty()) return nullptr;
    return std::make_unique<PulseDevice>(std::move(connection), std::move(found.name));
  }
};

}  // namespace

Microphone& system_microphone() {
  // Made on the first call and shared by all callers.
  static PulseMicrophone microphone;
  return microphone;
}

}  // namespace platform
