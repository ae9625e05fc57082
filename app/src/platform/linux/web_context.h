#pragma once
// The one WebKit context every window of the program shares: its stored data
// (local storage and the like) under the program's data folder, the
// program's pages served from the embedded table on their own origin, and
// the settings of every page's view.
#include <webkit2/webkit2.h>

#include <filesystem>

#include "platform/linux/gobject.h"

namespace platform::linux_desktop {

// Chooses how the web engine draws the pages, before its first process
// starts (its processes read the choice from the environment); a choice the
// user made in the environment stays. Call while the program has one thread.
void choose_page_rendering();

class PageContext {
 public:
  // `data_dir` holds what the pages store; `cache_dir` what can be rebuilt.
  PageContext(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir);
  PageContext(const PageContext&) = delete;
  PageContext& operator=(const PageContext&) = delete;

  WebKitWebContext* get() const { return context_.get(); }
  // The settings every page's view is made with.
  WebKitSettings* settings() const { return settings_.get(); }

 private:
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitSettings> settings_;
};

}  // namespace platform::linux_desktop
