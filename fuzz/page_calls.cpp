// The whole page-call path on the fake desktop: every well-formed call to any
// command of the table, or to the host's own operations, with any arguments,
// gets exactly one answer, and nothing panics or throws. Input: the command's
// name, a line feed, the args as JSON text.
#include "fuzz.h"
#include "host/json_writer.h"
#include "program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = text_of(data, size);
  const size_t feed = input.find('\n');
  if (feed == std::string::npos) return 0;
  const std::string cmd = input.substr(0, feed);
  // Ending the program or its window would end the run, not test it.
  if (cmd == "quit_app" || cmd == "host:window.close" || cmd == "host:window.destroy") return 0;
  static double id = 0;
  ++id;
  const std::string text = R"({"t":"invoke","id":)" + std::to_string(static_cast<uint64_t>(id)) +
                           R"(,"cmd":)" + host::write_json(host::Json(cmd)) + R"(,"args":)" + input.substr(feed + 1) + "}";
  const bool is_call = host::protocol::parse_call(text).has_value();
  const bool answered = FuzzProgram::get().page_sends(text, id);
  FUZZ_CHECK(answered == is_call);
  return 0;
}
