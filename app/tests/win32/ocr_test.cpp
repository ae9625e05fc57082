// Windows OCR under Wine, which has no OCR engine: recognition fails with the
// system's error text instead of hanging, and the engine's limit is unknown.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "platform/win32/windows_ocr.h"

namespace {

TEST(WindowsOcrTest, WithoutAnEngineRecognitionFailsWithTheSystemsErrorText) {
  platform::win32::WindowsOcr ocr;
  std::vector<uint8_t> white(24 * 12 * 4, 255);
  std::optional<host::Result<std::vector<std::string>>> read;
  std::optional<uint32_t> limit = 1;
  std::thread worker([&] {
    read.emplace(ocr.recognize(white, 24, 12, "tr"));
    limit = ocr.max_dimension();
  });
  worker.join();
  ASSERT_TRUE(read);
  ASSERT_FALSE(*read);
  EXPECT_TRUE(std::regex_search(read->error(), std::regex(R"((^|\()0x[0-9A-F]{8}\)?$)"))) << read->error();
  EXPECT_FALSE(limit);
}

}  // namespace
