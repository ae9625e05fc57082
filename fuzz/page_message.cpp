// Page messages: any text is a call or not one; a call's args come back in
// an answer that nlohmann reads as the same value (text that is not UTF-8
// arrives repaired), and the written text never throws.
#include "fuzz.h"
#include "host/json_writer.h"
#include "host/page_protocol.h"

using host::Json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto call = host::protocol::parse_call(text_of(data, size));
  if (!call) return 0;
  if (call->error) FUZZ_CHECK(call->args.is_null());
  const Json answer = host::protocol::answer_ok(call->id, call->args);
  const std::string text = host::write_json(answer);
  const Json back = Json::parse(text, nullptr, false);
  FUZZ_CHECK(!back.is_discarded());
  std::string strict;
  try {
    strict = answer.dump();
  } catch (const Json::exception&) {
    return 0;  // text that is not UTF-8: nlohmann's own writer refuses it
  }
  FUZZ_CHECK(back == answer);
  FUZZ_CHECK(text.size() <= strict.size());  // never longer than nlohmann's form
  return 0;
}
