#pragma once
// The one WebKit context every window of the program shares: its stored data
// (local storage and the like) under the program's data folder, and the
// program's pages served from the embedded table on their own origin.
#include <webkit2/webkit2.h>

#include <filesystem>

#include "platform/linux/gobject.h"

namespace platform::linux_desktop {

class PageContext {
 public:
  // `data_dir` holds what the pages store; `cache_dir` what can be rebuilt.
  PageContext(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir);
  PageContext(const PageContext&) = delete;
  PageContext& operator=(const PageContext&) = delete;

  WebKitWebContext* get() const { return context_.get(); }

 private:
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace platform::linux_desktop
