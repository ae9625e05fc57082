// One instance per user (a lock and a socket), and start at login (an XDG
// autostart entry).
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include <gio/gdesktopappinfo.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "layer_env.h"
#include "platform/linux/autostart.h"
#include "platform/linux/single_instance.h"

namespace {

using platform::linux_desktop::SingleInstance;
namespace fs = std::filesystem;

// Gives each test an empty folder of its own under the run's scratch folder, clearing whatever an
// earlier run of the same test left there, and narrows it to 0700, the owner-only mode that
// runtime_dir is expected below to insist on.
fs::path fresh_dir(const std::string& name) {
  const auto dir = layer::scratch() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  return dir;
}

// Connects to a socket path and writes a text, as some other program might.
void send_line(const fs::path& socket_path, const std::string& text) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // snprintf cuts a path longer than sun_path short instead of writing past it, and the zeroed
  // address keeps the copy terminated; the whole struct's size is passed as the address length.
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::send(s, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  ::close(s);
}

// claim's result tests true when claiming did not fail, and it then holds either this process's
// instance or a null pointer when another instance already holds the identifier.
TEST(SingleInstance, ALaterStartTellsTheFirstAndStepsBack) {
  const auto dir = fresh_dir("instance-basic");
  auto first = SingleInstance::claim(dir, "com.example.one");
  ASSERT_TRUE(first);
  ASSERT_NE(*first, nullptr);

  auto later = SingleInstance::claim(dir, "com.example.one");
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, nullptr);
  // The later claim is expected to have knocked on the first instance's socket, and accept_knock
  // is expected to take that knock.
  EXPECT_TRUE((*first)->accept_knock());

  // Another identifier is another program.
  auto other = SingleInstance::claim(dir, "com.example.two");
  ASSERT_TRUE(other);
  EXPECT_NE(*other, nullptr);

  // A stranger's text on the socket is not a later start.
  send_line(dir / "com.example.one.socket", "com.example.two\n");
  EXPECT_FALSE((*first)->accept_knock());
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsTakenOver) {
  const auto dir = fresh_dir("instance-stale");
  {
    // Bound and closed without being removed: what a killed instance leaves.
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", (dir / "com.example.one.socket").c_str());
    // bind creates the socket file, and closing without unlinking it leaves a path that nothing
    // listens on, so connecting to it fails.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
  }
  // The claim has to replace the dead socket rather than step back, and the later claim then finds
  // this instance listening.
  auto claim = SingleInstance::claim(dir, "com.example.one");
  ASSERT_TRUE(claim);
  ASSERT_NE(*claim, nullptr);
  auto later = SingleInstance::claim(dir, "com.example.one");
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, nullptr);
  EXPECT_TRUE((*claim)->accept_knock());
}

TEST(SingleInstance, WithoutARuntimeFolderOnlyAPrivateFolderWillDo) {
  // The value is copied into a string because setenv and unsetenv may change the environment that
  // the returned pointer points into.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtime = saved ? saved : "";
  const auto tmp = fresh_dir("instance-tmp");
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", tmp.c_str(), 1);

  // With XDG_RUNTIME_DIR unset, the folder is made directly inside TMPDIR and is created with mode
  // 0700.
  auto dir = SingleInstance::runtime_dir("com.example.one");
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(dir->parent_path(), tmp);
  struct stat st {};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder that others can read is somebody's trap, not ours.
  ::chmod(dir->c_str(), 0755);
  // Once the folder is 0755, the call fails instead of reusing it.
  EXPECT_FALSE(SingleInstance::runtime_dir("com.example.one"));

  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::unsetenv("TMPDIR");
}

TEST(SingleInstance, TheBackendHearsOfALaterStartOnItsLoop) {
  layer::sink().clear();
  ASSERT_TRUE(layer::backend().claim_single_instance("com.pelmoran.layer-test"));
  const fs::path runtime = std::getenv("XDG_RUNTIME_DIR");
  // The main thread waits in join meanwhile, so the later claim has to finish without the
  // backend's loop running; its knock reaches the sink only when the loop is pumped below.
  std::thread([&] {
    auto later = SingleInstance::claim(runtime, "com.pelmoran.layer-test");
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, nullptr);
  }).join();
  EXPECT_TRUE(layer::pump_until([] { return !layer::sink().of("second").empty(); }));
  // The extra pumping gives a duplicate report time to show up, so a count of one means the knock
  // was reported once.
  layer::pump_for(std::chrono::milliseconds(50));
  EXPECT_EQ(layer::sink().of("second").size(), 1u);
}

// ---- Start at login ----------------------------------------------------------

std::string read(const fs::path& p) {
  // A missing file reads as an empty string.
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// In the expected Exec values the path is wrapped in double quotes. Each of ", $ and ` gets two
// backslashes before it, a backslash becomes four, and % is doubled, so a folder named 100% turns
// into 100%%.
TEST(Autostart, TheExecLineGivesBackTheExactPath) {
  using platform::linux_desktop::quote_exec_argument;
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/pelmoran/pelmoran", R"("/opt/pelmoran/pelmoran")"},
      {"/home/ada/My Apps/pelmoran", R"("/home/ada/My Apps/pelmoran")"},
      {"/tmp/a\"b/pelmoran", R"("/tmp/a\\"b/pelmoran")"},
      {"/tmp/$HOME`x`/pelmoran", R"("/tmp/\\$HOME\\`x\\`/pelmoran")"},
      {"/tmp/back\\slash/pelmoran", R"("/tmp/back\\\\slash/pelmoran")"},
      {"/tmp/100%/pelmoran", R"("/tmp/100%%/pelmoran")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_exec_argument(c.path), c.exec) << c.path;

  // The desktop's own reader (GLib's) agrees, quotes and all. It wants the
  // program to be there.
  const fs::path nasty = layer::scratch() / "My \"Apps\" $HOME `x` back\\slash" / "pelmoran";
  fs::create_directories(nasty.parent_path());
  { std::ofstream(nasty) << "#!/bin/sh\n"; }
  fs::permissions(nasty, fs::perms::owner_all);
  const auto entry = layer::scratch() / "config" / "autostart-check" / "check.desktop";
  ASSERT_TRUE(platform::linux_desktop::set_autostart(entry, "Pelmoran", nasty, true));
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Pelmoran");
  // Split as GLib does when it starts the entry.
  gchar** argv = nullptr;
  // g_shell_parse_argv splits the command line that GLib rebuilds from Exec; the path has made the
  // round trip when the only argument equals it.
  ASSERT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(info)), nullptr, &argv, nullptr));
  EXPECT_STREQ(argv[0], nasty.c_str());
  EXPECT_EQ(argv[1], nullptr);
  g_strfreev(argv);
  g_object_unref(info);
}

TEST(Autostart, TheBackendKeepsOneEntryForTheRunningProgram) {
  auto& b = layer::backend();
  const auto entry = layer::scratch() / "config" / "autostart" / "com.pelmoran.layer-test.desktop";
  ASSERT_TRUE(b.claim_single_instance("com.pelmoran.layer-test"));  // names the entry
  // No entry exists yet, so autostart reads as off.
  EXPECT_EQ(*b.autostart_enabled("Pelmoran"), false);

  ASSERT_TRUE(b.set_autostart("Pelmoran", true));
  EXPECT_EQ(*b.autostart_enabled("Pelmoran"), true);
  const auto self = platform::linux_desktop::current_executable();
  ASSERT_TRUE(self);
  // The entry must run this very test binary, quoted exactly as quote_exec_argument writes it.
  EXPECT_NE(read(entry).find("Exec=\"" + self->string() + "\"\n"), std::string::npos) << read(entry);

  // Switched off by the user in the session's settings.
  { std::ofstream(entry, std::ios::app) << "Hidden=true\n"; }
  // The entry file still exists, yet Hidden=true makes it count as off.
  EXPECT_EQ(*b.autostart_enabled("Pelmoran"), false);

  ASSERT_TRUE(b.set_autostart("Pelmoran", false));
  // Turning autostart off removes the file rather than marking it hidden.
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(*b.autostart_enabled("Pelmoran"), false);
  EXPECT_TRUE(b.set_autostart("Pelmoran", false)) << "turning off twice is no error";
}

}  // namespace
