#pragma once
// The user's settings as a map from "key\name" to text. A value that does not
// fit the reader's buffer fails as the registry does.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "platform/settings_store.h"

namespace platform::fake {

class FakeSettingsStore final : public SettingsStore {
 public:
  std::map<std::string, std::string> values;          // "key\name" -> text
  std::map<std::string, std::string> write_failures;  // key -> error text
  std::vector<std::string> writes;                    // "key\name=text", in order

  static std::string path(const std::string& key, const std::string& name) { return key + "\\" + name; }

  host::Result<std::string> read_text(const std::string& key, const std::string& name, size_t max_units) override {
    std::lock_guard lock(mutex_);
    auto it = values.find(path(key, name));
    if (it == values.end()) return host::fail("The system cannot find the file specified. (0x80070002)");
    size_t units = 1;  // the NUL
    for (char32_t c : pelmoran::decode_utf8(it->second).value_or(std::u32string())) units += c > 0xFFFF ? 2 : 1;
    if (units > max_units) return host::fail("More data is available. (0x800700EA)");
    return it->second;
  }

  host::Status write_text(const std::string& key, const std::string& name, const std::string& data) override {
    std::lock_guard lock(mutex_);
    if (auto it = write_failures.find(key); it != write_failures.end()) return host::fail(it->second);
    values[path(key, name)] = data;
    writes.push_back(path(key, name) + "=" + data);
    return {};
  }

 private:
  std::mutex mutex_;
};

}  // namespace platform::fake
