/*
 * Puts the Linux brightness pieces together. The panel goes through an in-process BacklightHelper,
 * which is given logind as its fallback only for the real root, and external monitors go through
 * libddcutil. enumerate_monitors opens one handle per monitor and keeps it in displays_.
 * set_monitor addresses monitors by their position in that list, so it needs an enumeration first,
 * and its indices refer to the latest one. The handles are closed on the next enumeration and in
 * the destructor.
 */
#include "platform/linux/brightness.h"

#include <gio/gio.h>

#include <ddcutil_c_api.h>

#include "platform/linux/backlight.h"
#include "platform/linux/gobject.h"

namespace platform::linux_desktop {

namespace {

constexpr DDCA_Vcp_Feature_Code kBrightnessFeature = 0x10;

// Asks logind over the system bus, synchronously and with a 2000 ms reply limit, to set the named
// backlight device to the raw value. The error text is copied before its GError is freed.
host::Status logind_set_brightness(const std::string& device, uint32_t value) {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
  if (!bus) {
    std::string text = error ? error->message : "no system bus";
    if (error) g_error_free(error);
    return host::fail(text);
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
      "SetBrightness", g_variant_new("(ssu)", "backlight", device.c_str(), value), nullptr, G_DBUS_CALL_FLAGS_NONE,
      2000, nullptr, &error);
  if (!reply) {
    std::string text = error ? error->message : "SetBrightness failed";
    if (error) g_error_free(error);
    return host::fail(text);
  }
  g_variant_unref(reply);
  return {};
}

}  // namespace

LinuxBrightness::~LinuxBrightness() { release(); }

host::Result<std::unique_ptr<PanelHelper>> LinuxBrightness::start_helper(const std::vector<std::string>&) {
  BacklightSetter fallback;
  // A test root gets no fallback, so its helper only writes files under that root.
  if (root_ == "/") fallback = logind_set_brightness;
  return std::unique_ptr<PanelHelper>(std::make_unique<BacklightHelper>(root_, fallback));
}

void LinuxBrightness::release() {
  for (void* handle : displays_) ddca_close_display(static_cast<DDCA_Display_Handle>(handle));
  displays_.clear();
}

std::vector<std::optional<MonitorBrightness>> LinuxBrightness::enumerate_monitors() {
  // Closes the handles from the previous enumeration, so indices taken before this call no longer
  // apply.
  release();
  std::vector<std::optional<MonitorBrightness>> readings;
  if (root_ != "/") return readings;  // a test's folder has no monitors
  DDCA_Display_Info_List* list = nullptr;
  if (ddca_get_display_info_list2(false, &list) != 0 || !list) return readings;
  for (int i = 0; i < list->ct; ++i) {
    DDCA_Display_Handle handle = nullptr;
    // A monitor that cannot be opened is left out of both lists, which keeps readings and
    // displays_ aligned by index.
    if (ddca_open_display2(list->info[i].dref, false, &handle) != 0 || !handle) continue;
    DDCA_Non_Table_Vcp_Value value{};
    std::optional<MonitorBrightness> reading;
    if (ddca_get_non_table_vcp_value(handle, kBrightnessFeature, &value) == 0) {
      // The current and maximum values are each built from a high byte and a low byte: sh 0 and sl
      // 75 give 75. When the read fails, the handle is still kept, with an empty reading.
      reading = MonitorBrightness{0, static_cast<uint32_t>(value.sh << 8 | value.sl),
                                  static_cast<uint32_t>(value.mh << 8 | value.ml)};
    }
    readings.push_back(reading);
    displays_.push_back(handle);
  }
  ddca_free_display_info_list(list);
  return readings;
}

host::Status LinuxBrightness::set_monitor(size_t index, uint32_t value) {
  if (index >= displays_.size()) return host::fail("no such monitor");
  // The value is capped to 16 bits and then split into a high and a low byte: 300 is 0x012C, sent
  // as 1 and 44.
  const uint32_t v = std::min<uint32_t>(value, 0xFFFF);
  const DDCA_Status status = ddca_set_non_table_vcp_value(static_cast<DDCA_Display_Handle>(displays_[index]),
                                                          kBrightnessFeature, static_cast<uint8_t>(v >> 8),
                                                          static_cast<uint8_t>(v & 0xFF));
  if (status != 0) return host::fail(std::string("DDC/CI: ") + ddca_rc_name(status));
  return {};
}

}  // namespace platform::linux_desktop
