// The clipboard and keyboard layers on a real X server: another program's
// copies (xclip) and window, keys typed into it, the password-manager hint,
// and the change count.
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "base/png.h"
#include "clip/clip_commands.h"
#include "clip/history.h"
#include "clip/typing.h"
#include "clip/watcher.h"
#include "host/app.h"
#include "layer_env.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/keyboard.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace {

using namespace std::chrono_literals;

// A process of the test, with its standard input and output on pipes (and
// its chatter on standard error dropped when `quiet`).
class Child {
 public:
  explicit Child(std::vector<std::string> args, bool quiet = false) {
    int in[2], out[2];
    // On a failed pipe the constructor returns with no process started.
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads from `in` and writes to `out`. Its copies of the parent's ends are closed,
    // so closing in_ here gives it end of input.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Descriptor 2 of the child is reopened on /dev/null, so its standard error is dropped.
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The argv pointers point into `args`, which outlives the spawn call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawnp searches PATH, so a bare name such as "xclip" works; on failure pid_ stays 0
    // and the destructor kills nothing.
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    // Reads never wait, so output() can be polled inside pump_until.
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      // The child is ended and reaped, so a copy it owns lasts only as long as this Child.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  void write_all(const std::string& bytes) {
    (void)!::write(in_, bytes.data(), bytes.size());
    // Closing standard input is what tells the child its input is complete. Setting in_ to -1
    // keeps the destructor from closing it a second time.
    close(in_);
    in_ = -1;
  }
  // What it printed so far.
  const std::string& output() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(out_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<size_t>(n));
    return output_;
  }

 private:
  pid_t pid_ = 0;
  int in_ = -1, out_ = -1;
  std::string output_;
};

std::string tool(const char* name) {
  // A helper built next to the test binary, found through /proc/self/exe whatever the working
  // directory.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// Another program copies: xclip owns the selection until someone else takes it.
std::unique_ptr<Child> xclip_copy(const std::string& bytes, const char* type = "UTF8_STRING") {
  auto child = std::make_unique<Child>(
      std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", type, "-i"}, true);
  child->write_all(bytes);
  return child;
}

class LinuxClipboard : public testing::Test {
 protected:
  platform::linux_desktop::SelectionClipboard clipboard;
  platform::linux_desktop::XKeyboard keyboard;
};

TEST_F(LinuxClipboard, AnotherProgramsTextAndKeysIntoItsWindow) {
  Child target({tool("pelmoran_paste_target")});
  ASSERT_TRUE(layer::pump_until([&] { return target.output().find('\n') != std::string::npos; }));
  // The target's first line is "ready " followed by its window number in decimal.
  const uintptr_t window = std::stoul(target.output().substr(std::strlen("ready ")));
  ASSERT_TRUE(layer::pump_until([&] { return keyboard.foreground_window() == window; }));
  EXPECT_NE(keyboard.window_process(window), keyboard.own_process());
  EXPECT_TRUE(keyboard.is_window(window));
  EXPECT_FALSE(keyboard.is_window(0));

  const std::string text = "xclip'ten ğüş\nikinci satır";
  const uint32_t before = clipboard.sequence_number();
  auto copy = xclip_copy(text);
  // The change count must move before a read is tried, which shows that the other program's copy
  // was noticed.
  ASSERT_TRUE(layer::pump_until([&] { return clipboard.sequence_number() != before; }));
  std::optional<std::string> read;
  // Reading is retried until a value comes back.
  ASSERT_TRUE(layer::pump_until([&] { return (read = clipboard.read_text()).has_value(); }));
  EXPECT_EQ(*read, text);
  EXPECT_FALSE(clipboard.is_private());

  // Ctrl+V, as the paste thread types it, pastes into the other program.
  const platform::KeyStroke paste[] = {{17, false}, {86, false}, {86, true}, {17, true}};
  keyboard.send(paste);
  ASSERT_TRUE(layer::pump_until([&] { return target.output().find("pasted") != std::string::npos; }))
      << target.output();
  // The target prints the newline escaped as \n and ends its report with a real newline.
  EXPECT_NE(target.output().find("pasted xclip'ten ğüş\\nikinci satır\n"), std::string::npos) << target.output();
}

TEST_F(LinuxClipboard, PicturesOfAnotherProgramAreReadFromPng) {
  // Each of the 24 bytes differs (0, 10, …, 230), so any mix-up of channels or rows would show.
  pelmoran::RgbaImage image{3, 2, std::vector<uint8_t>(24)};
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 10);
  const auto png = pelmoran::encode_png(image);
  const uint32_t before = clipboard.sequence_number();
  auto copy = xclip_copy(std::string(png->begin(), png->end()), "image/png");
  ASSERT_TRUE(layer::pump_until([&] { return clipboard.sequence_number() != before; }));
  std::optional<pelmoran::RgbaImage> read;
  ASSERT_TRUE(layer::pump_until([&] { return (read = clipboard.read_image(40'000'000)).has_value(); }));
  EXPECT_EQ(read->pixels, image.pixels);
  EXPECT_FALSE(clipboard.read_image(6).has_value());  // over the limit: refused from the header
}

TEST_F(LinuxClipboard, OwnWritesCountOnceTheyReturn) {
  for (const char* text : {"bir", "iki"}) {
    const uint32_t before = clipboard.sequence_number();
    ASSERT_TRUE(clipboard.write_text(text).ok());
    // The count moves as soon as the write returns, with no pumping in between.
    EXPECT_NE(clipboard.sequence_number(), before);
    EXPECT_EQ(clipboard.read_text(), text);
  }
  pelmoran::RgbaImage image{2, 2, std::vector<uint8_t>(16, 0x7f)};
  const uint32_t before = clipboard.sequence_number();
  ASSERT_TRUE(clipboard.write_image(image).ok());
  EXPECT_NE(clipboard.sequence_number(), before);
  EXPECT_EQ(clipboard.read_image(100)->pixels, image.pixels);

  // Another program reads what the program wrote.
  ASSERT_TRUE(clipboard.write_text("dışarıya").ok());
  // xclip -o prints the clipboard, and its whole output must equal the text.
  Child reader({"xclip", "-o", "-selection", "clipboard"});
  EXPECT_TRUE(layer::pump_until([&] { return reader.output() == "dışarıya"; })) << reader.output();
}

TEST_F(LinuxClipboard, PasswordManagerHintMarksContentPrivate) {
  // A password manager's copy: the text and KDE's hint "secret".
  static const std::vector<std::pair<std::string, std::string>> targets = {
      {"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}};
  std::vector<GtkTargetEntry> entries;
  for (size_t i = 0; i < targets.size(); ++i) {
    // Each entry's info is its index in targets, which the callback uses to choose the bytes it
    // answers. const_cast is there because GtkTargetEntry takes a non-const target name.
    entries.push_back({const_cast<char*>(targets[i].first.c_str()), 0, static_cast<guint>(i)});
  }
  const uint32_t before = clipboard.sequence_number();
  ASSERT_TRUE(gtk_clipboard_set_with_data(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), entries.data(), static_cast<guint>(entries.size()),
      [](GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
        const std::string& v = targets[info].second;
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                               reinterpret_cast<const guchar*>(v.data()), static_cast<gint>(v.size()));
      },
      nullptr, nullptr));
  ASSERT_TRUE(layer::pump_until([&] { return clipboard.sequence_number() != before; }));
  EXPECT_TRUE(clipboard.is_private());
  // Content marked private gives neither text nor a picture.
  EXPECT_FALSE(clipboard.read_text().has_value());
  EXPECT_FALSE(clipboard.read_image(100).has_value());
}

// The watcher looks at a change with is_private, read_text and read_image: an
// owner that never answers the hint would hold it once per ask, so the hint is
// asked once per change.
TEST_F(LinuxClipboard, ThePasswordManagerHintIsAskedOncePerChange) {
  // A static counter, so the capture-less callback can count how many times the hint target is
  // requested.
  static int asked = 0;
  static const std::vector<std::pair<std::string, std::string>> targets = {
      {"UTF8_STRING", "ortak"}, {"x-kde-passwordManagerHint", "public"}};
  std::vector<GtkTargetEntry> entries;
  for (size_t i = 0; i < targets.size(); ++i) {
    entries.push_back({const_cast<char*>(targets[i].first.c_str()), 0, static_cast<guint>(i)});
  }
  auto copy = [&] {
    const uint32_t before = clipboard.sequence_number();
    EXPECT_TRUE(gtk_clipboard_set_with_data(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), entries.data(), static_cast<guint>(entries.size()),
        [](GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
          // Info 1 is the hint entry.
          if (info == 1) ++asked;
          const std::string& v = targets[info].second;
          gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                 reinterpret_cast<const guchar*>(v.data()), static_cast<gint>(v.size()));
        },
        nullptr, nullptr));
    EXPECT_TRUE(layer::pump_until([&] { return clipboard.sequence_number() != before; }));
  };
  for (int change = 1; change <= 2; ++change) {
    copy();
    EXPECT_FALSE(clipboard.is_private());
    EXPECT_EQ(clipboard.read_text(), "ortak");
    EXPECT_FALSE(clipboard.read_image(100).has_value());
    // Over is_private, read_text and read_image together, the hint is requested once for each
    // change.
    EXPECT_EQ(asked, change);
  }
}

// The whole way, with the program's own services: another program's copy is
// recorded by the watcher, listed, and clip_paste types it into that
// program's window, which was in front before.
TEST(ClipboardHistory, AnotherProgramsCopyIsRecordedAndPastedBackIntoItsWindow) {
  platform::Platform& p = platform::system_platform();
  {
    // Records from earlier tests are cleared, so the list below holds only this copy.
    std::lock_guard lock(pelmoran::CLIP_HISTORY.lock);
    pelmoran::CLIP_HISTORY.records.clear();
  }
  {
    std::lock_guard lock(pelmoran::CLIP_PATH.lock);
    // clip.json goes to the scratch directory.
    pelmoran::CLIP_PATH.path = layer::scratch() / "data" / "clip.json";
  }
  Child target({tool("pelmoran_paste_target")});
  ASSERT_TRUE(layer::pump_until([&] { return target.output().find('\n') != std::string::npos; }));
  const uintptr_t window = std::stoul(target.output().substr(std::strlen("ready ")));
  ASSERT_TRUE(layer::pump_until([&] { return p.keyboard.foreground_window() == window; }));
  // One step records the foreground window in LAST_FOREGROUND, the window clip_paste types into.
  pelmoran::ForegroundTracker(p).step();
  EXPECT_EQ(pelmoran::LAST_FOREGROUND.load(), window);

  pelmoran::ClipboardWatcher watcher(p);
  const std::string text = "geçmişten ğüş\tsekme";
  auto copy = xclip_copy(text);
  ASSERT_TRUE(layer::pump_until([&] {
    // The watcher is stepped on each poll, so it looks at the clipboard while events are pumped.
    watcher.step();
    return !pelmoran::clip_list().empty();
  }));
  auto list = pelmoran::clip_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["text"], text);
  const uint64_t id = list[0]["id"];

  // The paste-back, as the cards page asks for it.
  struct Inline final : host::TaskRunner {
    // Each spawned task runs at once on the calling thread.
    void spawn(std::function<void()> task) override { task(); }
  } runner;
  host::App app(host::AppConfig{}, layer::backend(), p, runner);
  pelmoran::CommandContext ctx{&app, nullptr, "pop"};
  bool ran = false;
  // Runs clip_paste from the command list, and `ran` shows that it was found.
  for (auto& spec : pelmoran::clip_commands()) {
    if (spec.name != "clip_paste") continue;
    auto answer = spec.run(ctx, host::Json{{"id", id}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    // A successful paste answers JSON null.
    EXPECT_EQ(*answer, host::Json());
    ran = true;
  }
  ASSERT_TRUE(ran);
  ASSERT_TRUE(layer::pump_until([&] { return target.output().find("pasted") != std::string::npos; }))
      << target.output();
  EXPECT_NE(target.output().find("pasted geçmişten ğüş\tsekme\n"), std::string::npos) << target.output();
  EXPECT_EQ(p.clipboard.read_text(), text);

  // The program's own write is not recorded again.
  for (int i = 0; i < 3; ++i) {
    layer::pump_for(20ms);
    watcher.step();
  }
  list = pelmoran::clip_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
}

}  // namespace
