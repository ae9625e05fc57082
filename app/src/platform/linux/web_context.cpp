#include "platform/linux/web_context.h"

#include <gio/gio.h>

#include <cstdlib>
#include <string>

#include "host/assets.h"
#include "platform/linux/page_origin.h"

namespace platform::linux_desktop {

namespace {

// The type goes in the headers too: the pages' own requests (fetch) see it
// there, as they would from a web server.
void set_content_type(WebKitURISchemeResponse* response, const char* mime) {
  webkit_uri_scheme_response_set_content_type(response, mime);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", mime);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers over
}

void answer_not_found(WebKitURISchemeRequest* request) {
  static constexpr char kBody[] = "not found";
  auto stream = adopt(g_memory_input_stream_new_from_data(kBody, sizeof kBody - 1, nullptr));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), sizeof kBody - 1));
  webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
  set_content_type(response.get(), "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_page_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<host::Asset> asset;
  if (uri && path && is_page_uri(uri)) asset = host::find_asset(path);
  if (!asset) {
    answer_not_found(request);
    return;
  }
  // The stream owns the bytes: the asset object is gone before WebKit reads.
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytes* data = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  const auto size = static_cast<gint64>(g_bytes_get_size(data));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(data));
  g_bytes_unref(data);
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  set_content_type(response.get(), asset->mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::string(v) != "0";
}

// Measured on the program's pages (scripts/idle-probe, WebKitGTK 2.50):
// without the GPU path their process needs about half the memory, but a
// transparent page no longer clears what it drew before (the rolled-up strip
// stays on screen), so the GPU path stays on. PELMORAN_WEB_ACCELERATION=
// never|on-demand chooses otherwise, for measuring again.
WebKitHardwareAccelerationPolicy acceleration_policy() {
  const char* v = std::getenv("PELMORAN_WEB_ACCELERATION");
  const std::string chosen = v ? v : "";
  if (chosen == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (chosen == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

}  // namespace

// The pages' tiles are drawn by the processor and only put together on the
// GPU path. Measured with scripts/idle-probe (WebKitGTK 2.50, software GL):
// drawing them through GL as well keeps about 90 MB more in the web process
// (its GL rasterizer's buffers and caches) for a few small pages, with no
// gain at rest, and transparent pages still clear what they drew.
void choose_page_rendering() { setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0); }

PageContext::PageContext(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir) {
  auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                       cache_dir.c_str(), nullptr));
  context_ = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_.get(), kPageScheme, serve_page_asset, nullptr, nullptr);
  // A secure context like the https pages of the other backend, and the
  // pages' requests among themselves follow the same-origin rules.
  auto* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);

  settings_ = adopt(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings_.get(), acceleration_policy());
  webkit_settings_set_enable_developer_extras(settings_.get(), env_set("PELMORAN_WEB_INSPECTOR"));
  webkit_settings_set_enable_write_console_messages_to_stdout(settings_.get(), env_set("PELMORAN_PAGE_CONSOLE"));
}

}  // namespace platform::linux_desktop
