#include "platform/process.h"

#include <array>
#include <thread>

namespace platform {

namespace {

host::Status drain(Child& child, Stream stream, std::string& into) {
  std::array<char, 4096> buffer;
  for (;;) {
    auto got = child.read(stream, buffer, std::nullopt);
    if (!got) return host::fail(got.error());
    if (got->kind == ReadResult::Kind::end) return {};
    into.append(buffer.data(), got->size);
  }
}

}  // namespace

host::Result<Finished> collect(Child& child, bool out_piped, bool err_piped) {
  Finished done;
  host::Status err_read;
  std::thread err_reader;
  if (err_piped) err_reader = std::thread([&] { err_read = drain(child, Stream::err, done.err); });
  host::Status out_read;
  if (out_piped) out_read = drain(child, Stream::out, done.out);
  if (!out_read) child.kill();  // so that the other reader sees its end too
  if (err_reader.joinable()) err_reader.join();
  if (!out_read) return host::fail(out_read.error());
  if (!err_read) return host::fail(err_read.error());
  auto code = child.wait(std::nullopt);
  if (!code) return host::fail(code.error());
  done.exit_code = code->value_or(-1);
  return done;
}

}  // namespace platform
