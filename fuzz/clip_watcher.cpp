// The clipboard watcher on the fake clipboard: whatever another program puts
// there (text of any bytes, a bitmap of any header), the watcher records it
// or not without failing, the history stays within its limits, and the list
// the page asks for is valid JSON.
#include <fuzzer/FuzzedDataProvider.h>

#include "clip/history.h"
#include "clip/watcher.h"
#include "fuzz.h"
#include "program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzProgram& program = FuzzProgram::get();
  static pelmoran::ClipboardWatcher watcher(program.platform);
  FuzzedDataProvider in(data, size);
  const bool bitmap = in.ConsumeBool();
  std::string bytes = in.ConsumeRemainingBytesAsString();
  if (bitmap) {
    program.clipboard.copy_bitmap(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  } else {
    program.clipboard.copy(bytes);
  }
  watcher.step();
  {
    std::lock_guard lock(pelmoran::CLIP_HISTORY.lock);
    FUZZ_CHECK(pelmoran::CLIP_HISTORY.records.size() <= pelmoran::kClipMaxRecords);
  }
  static double id = 0;
  ++id;
  FUZZ_CHECK(program.page_sends(R"({"t":"invoke","id":)" + std::to_string(static_cast<uint64_t>(id)) +
                                    R"(,"cmd":"clip_list"})",
                                id));
  const std::string& answer = program.backend.window("main")->to_page.back();
  FUZZ_CHECK(!host::Json::parse(answer, nullptr, false).is_discarded());
  return 0;
}
