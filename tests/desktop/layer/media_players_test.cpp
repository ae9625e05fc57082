// The media session's source application on Linux: the name the player gives
// itself, else the first part of its bus name after the MPRIS prefix. Run on a
// session bus of its own (dbus-run-session), in a process of its own.
#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layer_env.h"
#include "platform/linux/mpris.h"

namespace {

std::string tool(const char* name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// A media player of the tests on the bus, until the object goes. Started
// through a shell that leaves it behind: a player this process started
// would count as the program's own, which the media controls pass over.
class Player {
 public:
  Player(const std::string& bus_suffix, const std::string& identity) {
    std::vector<std::string> args{"/bin/sh", "-c", "\"$0\" \"$@\" >/dev/null 2>&1 & echo $!",
                                  tool("pelmoran_mpris_player"), bus_suffix, "Song", "Artist", "", "Playing",
                                  "1000000", "0", identity};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, nullptr,
                      &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    pid_ = std::atoi(out);
    g_free(out);
  }
  ~Player() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

 private:
  pid_t pid_ = 0;
};

std::optional<std::string> current_source(platform::linux_desktop::MprisSessions& sessions) {
  auto session = sessions.current();
  if (!session) return std::nullopt;
  return session->source_app();
}

TEST(MediaPlayers, TheSourceIsThePlayersOwnNameElseItsBusName) {
  if (!std::getenv("PELMORAN_PRIVATE_BUS")) {
    const std::string command = "PELMORAN_PRIVATE_BUS=1 dbus-run-session -- " + tool("pelmoran_linux_tests") +
                                " --gtest_filter=MediaPlayers.* --gtest_brief=1 >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return;
  }
  struct Case {
    std::string bus_suffix, identity, source;
  };
  const Case cases[] = {
      {"banshee", "Banshee Media Player", "Banshee Media Player"},
      {"vlc.instance4242", "", "vlc"},
      {"pelmorantest", "", "pelmorantest"},
  };
  platform::linux_desktop::MprisSessions sessions;
  for (const auto& c : cases) {
    std::optional<std::string> source;
    {
      Player player(c.bus_suffix, c.identity);
      ASSERT_TRUE(layer::pump_until([&] { return (source = current_source(sessions)).has_value(); })) << c.bus_suffix;
      EXPECT_EQ(*source, c.source) << c.bus_suffix;
    }
    ASSERT_TRUE(layer::pump_until([&] { return !sessions.current(); })) << c.bus_suffix << " left the bus";
  }
}

}  // namespace
