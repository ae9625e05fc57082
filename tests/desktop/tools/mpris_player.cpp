// A media player of the tests on the session bus (MPRIS): it owns
// org.mpris.MediaPlayer2.<name>, shows one track and prints every transport
// request it gets ("PlayPause", "Next", "Previous") on its standard output,
// after "ready" once its name is on the bus. PlayPause switches between
// Playing and Paused. It calls itself IDENTITY ("Pelmoran test player" when
// not given; an empty one: the player gives no name).
//
//   pelmoran_mpris_player NAME TITLE ARTIST ART_URL STATUS LENGTH_US POSITION_US [IDENTITY]
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Both interfaces in this XML are registered on one object path with the same vtable, so on_call
// and on_get serve both and tell requests apart only by the method or property name.
constexpr char kIntrospection[] = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="Identity" type="s" access="read"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

// The field order is what the brace initialisation in main relies on: title, artist, art, status,
// then length and position. The identity keeps its default unless a ninth argument replaces it.
struct Player {
  std::string title, artist, art, status;
  gint64 length = 0, position = 0;
  std::string identity = "Pelmoran test player";
};
// This is the one state shared by main and both handlers, all of which run on the main loop's
// thread.
Player player;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
             GDBusMethodInvocation* invocation, gpointer) {
  // Every method is printed before any state changes, Raise and Quit included, and each gets an
  // empty reply. Only the four playback methods below change the status.
  std::printf("%s\n", method);
  std::fflush(stdout);
  const std::string m = method;
  // Any status other than "Playing" becomes "Playing" here, so a player started as "Stopped" turns
  // to "Playing" on its first PlayPause.
  if (m == "PlayPause") player.status = player.status == "Playing" ? "Paused" : "Playing";
  if (m == "Play") player.status = "Playing";
  if (m == "Pause") player.status = "Paused";
  if (m == "Stop") player.status = "Stopped";
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                 gpointer) {
  const std::string p = name;
  // The status is returned exactly as given on the command line; it is not checked against the
  // MPRIS values.
  if (p == "PlaybackStatus") return g_variant_new_string(player.status.c_str());
  if (p == "Position") return g_variant_new_int64(player.position);
  if (p == "Identity") {
    if (!player.identity.empty()) return g_variant_new_string(player.identity.c_str());
    // An empty identity makes reading the property fail, so clients see the player with no name.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no Identity");
    return nullptr;
  }
  if (p == "SupportedUriSchemes" || p == "SupportedMimeTypes") return g_variant_new_strv(nullptr, 0);
  if (p == "Metadata") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    // The track id is fixed, the artist is sent as a one-element list, and artUrl is left out
    // entirely when ART_URL is empty.
    g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path("/org/pelmoran/track/1"));
    g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(player.title.c_str()));
    const gchar* artists[] = {player.artist.c_str()};
    g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
    if (!player.art.empty()) g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(player.art.c_str()));
    g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(player.length));
    return g_variant_builder_end(&b);
  }
  // Each remaining property (CanGoNext, CanGoPrevious, CanPlay, CanPause, CanControl) reads true.
  // HasTrackList, CanQuit and CanRaise read false.
  return g_variant_new_boolean(p != "HasTrackList" && p != "CanQuit" && p != "CanRaise");
}

// There is no set handler, which matches every property being read-only.
const GDBusInterfaceVTable kVTable = {on_call, on_get, nullptr, {}};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8 && argc != 9) {
    std::fprintf(stderr, "usage: %s NAME TITLE ARTIST ART_URL STATUS LENGTH_US POSITION_US [IDENTITY]\n", argv[0]);
    return 2;
  }
  // atoll turns a non-numeric length or position into 0.
  player = {argv[2], argv[3], argv[4], argv[5], std::atoll(argv[6]), std::atoll(argv[7])};
  if (argc == 9) player.identity = argv[8];
  const std::string bus_name = std::string("org.mpris.MediaPlayer2.") + argv[1];

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  // If the XML fails to parse, node is null and no object is registered, but the bus name is still
  // requested below.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  for (int i = 0; node && node->interfaces[i]; ++i) {
    g_dbus_connection_register_object(bus, "/org/mpris/MediaPlayer2", node->interfaces[i], &kVTable, nullptr,
                                      nullptr, nullptr);
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // The acquired callback prints "ready" only once the name is on the bus. The lost callback quits
  // the loop, which is the only way main gets past g_main_loop_run.
  g_bus_own_name_on_connection(
      bus, bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); }, loop,
      nullptr);
  g_main_loop_run(loop);
  return 1;  // the name was lost
}
