// The program itself with a WebView2 runtime that is slow, as a cold one is,
// and whose browser process ends on demand (the stand-in, steered from here):
// whatever comes while its pages are being made, the program goes on, every
// window ends with its page, the latest capture ends with its editor and the
// mascot never shows in a picture; it quits with exit code 0 meanwhile.
#include <windows.h>
#include <knownfolders.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/known_folders.h"
#include "program_pages_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace win32_test;

constexpr COLORREF kBefore = RGB(200, 40, 40);
constexpr COLORREF kAfter = RGB(40, 170, 60);
constexpr RECT kCanvas{80, 700, 380, 940};  // clear of the mascot, the cards and the notes below

// The notes there are, by their files.
std::vector<std::string> note_ids() {
  std::vector<std::string> ids;
  std::error_code ec;
  const auto folder = *platform::win32::known_folder(FOLDERID_Documents) / L"QuabNotes";
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("not-", 0) == 0 && name.size() > 8) ids.push_back(name.substr(4, name.size() - 8));
  }
  return ids;
}

// Every note closed from the main page, so that none opens at the next start.
void close_notes(ProgramPagesTest& t) {
  const auto ids = note_ids();
  for (size_t at = 0; at < ids.size(); at += kFakeChannelMessages) {
    for (size_t i = at; i < std::min(ids.size(), at + kFakeChannelMessages); ++i) {
      t.channel().queue_message(t.mascot(),
                                platform::win32::widen(page_call("note_close", "{\"id\":\"" + ids[i] + "\"}")));
    }
    const LONG delivered = t.channel().read().messages_delivered;
    t.channel().deliver();
    ASSERT_TRUE(wait_until([&] { return t.channel().read().messages_delivered > delivered; }))
        << "the main page's calls were not delivered\n" << t.situation();
  }
  EXPECT_TRUE(wait_until([&] { return t.notes().empty(); })) << "the notes did not close\n" << t.situation();
}

TEST_F(ProgramPagesTest, TheCardsWindowGetsItsPageWhenTheBrowserEndsWhileItIsMadeAtStart) {
  start();
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(wait_until([&] { return live(cards()) || channel().pending(cards()); }, kPatience))
      << "the cards window's page was never asked for\n" << situation();
  ASSERT_FALSE(live(cards())) << "the page came before the browser could end";
  ASSERT_TRUE(end_browser()) << "the environment was not made again\n" << situation();
  EXPECT_TRUE(wait_until([&] { return up(); }, kPatience))
      << "not every window got its page back, or the program did not come up\n" << situation();
}

// The second Ctrl+Alt+S comes while the first capture's editor is being
// built (its page takes kColdStartMs). The screen changes between the two
// stills once the first is certainly taken, which is when its editor exists:
// the second key comes after that, and the pause after the first.
class QuickCaptures : public ProgramPagesTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(QuickCaptures, EndWithOneEditorShowingTheLaterStill) {
  const DWORD gap_ms = GetParam();
  ensure_up();
  if (IsSkipped() || HasFatalFailure()) return;
  Canvas canvas(kCanvas);
  canvas.paint(kBefore);
  ASSERT_TRUE(wait_until([&] { return canvas.on_screen(kBefore); }))
      << "the screen shows " << colour_text(canvas.shown());

  const ULONGLONG first = GetTickCount64();
  press_shortcut('S');
  ASSERT_TRUE(wait_until([&] { return !editors().empty(); }, kPatience))
      << "the first capture built no editor\n" << situation();
  canvas.paint(kAfter);
  wait_until([&] { return GetTickCount64() >= first + gap_ms; });
  const ULONGLONG second = GetTickCount64();
  press_shortcut('S');

  ASSERT_TRUE(wait_until(
      [&] {
        HWND editor = shown_editor();
        if (!editor || !IsWindowVisible(mascot()) || channel().making()) return false;
        // Painted again now: the screen shows the editor's still, not what was there before it.
        RedrawWindow(editor, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ERASENOW);
        return canvas.on_screen(kAfter);
      },
      kPatience))
      << "no single editor showing the later still (keys " << second - first
      << " ms apart); where the canvas is, the screen shows " << colour_text(canvas.shown()) << "\n"
      << situation();
  close_editor_with_escape();
}

std::string gap_name(const ::testing::TestParamInfo<DWORD>& gap) { return std::to_string(gap.param) + "msApart"; }

INSTANTIATE_TEST_SUITE_P(ProgramPages, QuickCaptures, ::testing::Values(400u, 700u), gap_name);

// Asked for while the browser's environment is made again after its end
// (slowly), each ends with its window and a live page, the program answering
// meanwhile, and the next capture opens its editor. The note and the cards
// window are the main page's calls (what its Ctrl+Alt+N and its card buttons
// send), which came just as the browser ended.
struct AskedCase {
  const char* name;
  std::string call;                               // of the main page, empty for none
  std::function<void(ProgramPagesTest&)> press;   // once the environment is being made again
  std::function<HWND(ProgramPagesTest&)> window;  // what was asked for, once shown
  std::function<void(ProgramPagesTest&)> close;
};

void PrintTo(const AskedCase& c, std::ostream* out) { *out << c.name; }

class AskedWhileTheBrowserIsMadeAgain : public ProgramPagesTest, public ::testing::WithParamInterface<AskedCase> {};

TEST_P(AskedWhileTheBrowserIsMadeAgain, EndsWithItsWindowAndPage) {
  const AskedCase& c = GetParam();
  ensure_up();
  if (IsSkipped() || HasFatalFailure()) return;
  close_notes(*this);
  if (HasFatalFailure()) return;

  channel().set_delays(kSlowMs, kColdStartMs);
  if (!c.call.empty()) channel().queue_message(mascot(), platform::win32::widen(c.call));
  ASSERT_TRUE(end_browser()) << "the environment was not made again\n" << situation();
  c.press(*this);
  EXPECT_TRUE(tray_answers()) << "the program stopped answering\n" << situation();

  ASSERT_TRUE(wait_until([&] { return live(c.window(*this)); }, kPatience))
      << "no window with a live page\n" << situation();
  EXPECT_TRUE(wait_until([&] { return live(mascot()) && live(cards()); }, kPatience))
      << "the program's pages did not come back\n" << situation();
  channel().set_delays(-1, -1);
  c.close(*this);
  if (HasFatalFailure()) return;
  capture_opens_its_editor();
}

HWND shown_note(ProgramPagesTest& t) {
  const auto all = t.notes();
  return all.size() == 1 && IsWindowVisible(all[0]) ? all[0] : nullptr;
}

const AskedCase kAskedCases[] = {
    {"Capture", "", [](ProgramPagesTest&) { press_shortcut('S'); },
     [](ProgramPagesTest& t) { return t.shown_editor(); },
     [](ProgramPagesTest& t) { t.close_editor_with_escape(); }},
    {"NewNote", page_call("note_new", "{\"x\":700,\"y\":420}"), [](ProgramPagesTest&) {}, shown_note, close_notes},
    {"CardsWindow", page_call("open_pop", "{\"view\":\"more\",\"x\":700,\"y\":200,\"w\":320,\"h\":240}"),
     [](ProgramPagesTest&) {}, [](ProgramPagesTest& t) { return IsWindowVisible(t.cards()) ? t.cards() : nullptr; },
     [](ProgramPagesTest&) {}},
};

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& c) {
  return c.param.name;
}

INSTANTIATE_TEST_SUITE_P(ProgramPages, AskedWhileTheBrowserIsMadeAgain, ::testing::ValuesIn(kAskedCases),
                         case_name<AskedCase>);

// Ctrl+Alt+S during setup, while the cards window's page is being made (after
// Ctrl+Alt+D has shown the mascot early): from the moment the capture hides
// the mascot until its editor is shown, the mascot is not shown, so it is in
// no picture; it is back at the end. The page is answered right after the
// capture has begun: setup goes on within the capture's pause.
TEST_F(ProgramPagesTest, ACaptureDuringSetupNeverHasTheMascotInItsPicture) {
  start();
  if (IsSkipped() || HasFatalFailure()) return;
  const ShowHideLog shown(process().id());
  ASSERT_TRUE(wait_until([&] { return channel().pending(mascot()); }, kPatience)) << situation();
  // The pages after the mascot's wait for the test.
  channel().set_delays(-1, 600000);
  // Notes reopened at start come before it, and are answered at once.
  ASSERT_TRUE(wait_until(
      [&] {
        if (channel().pending(cards()) || live(cards())) return true;
        for (HWND note : notes()) {
          if (channel().pending(note)) channel().answer_now();
        }
        return false;
      },
      kPatience))
      << "setup did not come to the cards window\n" << situation();

  press_shortcut('D');
  ASSERT_TRUE(wait_until([&] { return IsWindowVisible(mascot()); })) << "Ctrl+Alt+D did not show the mascot";
  const HWND main = mascot();
  const uint64_t pressed = shown.round();
  press_shortcut('S');
  ASSERT_TRUE(wait_until([&] { return shown.first(main, false, pressed).has_value(); }))
      << "the capture did not hide the mascot\n" << situation();
  channel().set_delays(-1, -1);
  channel().answer_now();

  ASSERT_TRUE(wait_until([&] { return shown_editor() && IsWindowVisible(main) && !channel().making(); }, kPatience))
      << "the capture did not end with its editor and the mascot\n" << situation();
  const uint64_t hidden = *shown.first(main, false, pressed);
  const auto editor_shown = shown.first(shown_editor(), true, pressed);
  ASSERT_TRUE(editor_shown.has_value());
  const auto mascot_shown = shown.first(main, true, hidden);
  EXPECT_TRUE(!mascot_shown || *mascot_shown >= *editor_shown)
      << "the mascot was shown during the capture, before its editor";
  EXPECT_TRUE(wait_until([&] { return up(); }, kPatience)) << situation();
  close_editor_with_escape();
}

// A note deleted from the main page while the note's page is made again
// after the browser's end goes without taking the program with it, and the
// other windows get their pages.
TEST_F(ProgramPagesTest, ANoteDeletedWhileItsPageIsMadeAgainGoesAndTheProgramGoesOn) {
  ensure_up();
  if (IsSkipped() || HasFatalFailure()) return;
  close_notes(*this);
  if (HasFatalFailure()) return;
  const auto before = note_ids();
  channel().queue_message(mascot(), platform::win32::widen(page_call("note_new", "{\"x\":700,\"y\":420}")));
  channel().deliver();
  ASSERT_TRUE(wait_until([&] { return live(shown_note(*this)); }, kPatience)) << "no note\n" << situation();
  const HWND note = shown_note(*this);
  std::string id;
  for (const auto& each : note_ids()) {
    if (std::find(before.begin(), before.end(), each) == before.end()) id = each;
  }
  ASSERT_FALSE(id.empty()) << "the new note has no file";

  // The pages made again wait for the test, which lets every one come but the note's.
  channel().set_delays(-1, 600000);
  ASSERT_TRUE(end_browser()) << "the environment was not made again\n" << situation();
  ASSERT_TRUE(wait_until(
      [&] {
        if (live(mascot()) && channel().pending(note)) return true;
        if (channel().making()) channel().answer_now(note);
        return false;
      },
      kPatience))
      << "the note's page was not made again\n" << situation();
  channel().queue_message(mascot(), platform::win32::widen(page_call("note_delete", "{\"id\":\"" + id + "\"}")));
  channel().deliver();
  EXPECT_TRUE(wait_until([&] { return !IsWindow(note); })) << "the note did not go\n" << situation();
  channel().set_delays(-1, -1);
  channel().answer_now();

  EXPECT_TRUE(wait_until([&] { return up() && notes().empty(); }, kPatience))
      << "the program did not go on with its pages\n" << situation();
  EXPECT_TRUE(tray_answers()) << situation();
}

// A quit while pages are being made ends the program as any quit does.
struct QuitCase {
  const char* name;
  bool fresh;                                   // at a start of its own
  std::function<bool(ProgramPagesTest&)> when;  // pages are being made
  std::function<void(ProgramPagesTest&)> quit;
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }

class QuitWhilePagesAreMade : public ProgramPagesTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitWhilePagesAreMade, EndsWithZeroAndNoPanic) {
  const QuitCase& c = GetParam();
  if (c.fresh) {
    start();
  } else {
    ensure_up();
  }
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(c.when(*this)) << situation();
  c.quit(*this);
  EXPECT_EQ(process().wait(kPatience), 0u) << situation();
  EXPECT_FALSE(has_line(lines_of(log_text()), "[PANIC]")) << log_text();
  instance_.reset();
}

const QuitCase kQuitCases[] = {
    // The tray's quit item while the browser's environment is made again.
    {"FromTheTrayWhileTheBrowserIsMadeAgain", false,
     [](ProgramPagesTest& t) {
       t.channel().set_delays(ProgramPagesTest::kSlowMs, -1);
       return t.end_browser();
     },
     [](ProgramPagesTest& t) { choose(t.tray(), open_tray_menu(t.tray()), L"Çıkış"); }},
    // The installer's close while the first window's page is made at start.
    {"ByTheInstallerWhileTheFirstPageIsMade", true,
     [](ProgramPagesTest& t) {
       return wait_until([&] { return t.channel().pending(t.mascot()); }, ProgramPagesTest::kPatience);
     },
     [](ProgramPagesTest&) {
       PostMessageW(FindWindowExW(HWND_MESSAGE, nullptr, L"Pelmoran.Dispatch", L"com.pelmoran.toolbox"), WM_CLOSE,
                    0, 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(ProgramPages, QuitWhilePagesAreMade, ::testing::ValuesIn(kQuitCases), case_name<QuitCase>);

}  // namespace
