#include "platform/win32/windows_ocr.h"

#include "platform/win32/text.h"

namespace platform::win32 {

std::optional<uint32_t> WindowsOcr::max_dimension() { return std::nullopt; }

host::Result<std::vector<std::string>> WindowsOcr::recognize(std::span<const uint8_t>, uint32_t, uint32_t,
                                                             const std::string&) {
  return host::fail(hresult_text(REGDB_E_CLASSNOTREG));
}

}  // namespace platform::win32
