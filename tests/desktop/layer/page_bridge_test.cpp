// The pages and the host: where messages come from, where answers go, what
// a page can load and where it can go.
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include <cstdlib>

#include "host/json.h"
#include "host/page_protocol.h"
#include "layer_env.h"
#include "platform/linux/page_origin.h"

namespace {

using layer::backend;
using layer::sink;
using namespace std::chrono_literals;

// The test's own calls among whatever the program's page itself sends.
std::vector<layer::Record> calls_of(const std::string& cmd) {
  // Messages that do not parse as a call are skipped, so the page's other traffic does not count.
  std::vector<layer::Record> out;
  for (const auto& r : sink().of("message")) {
    auto call = host::protocol::parse_call(r.text);
    if (call && call->cmd == cmd) out.push_back(r);
  }
  return out;
}

class PageBridge : public testing::Test {
 protected:
  // Clearing at the start means that calls_of sees only this test's messages.
  void SetUp() override { sink().clear(); }
  void TearDown() override {
    // The hook is dropped first so that a lambda holding this test's state is not called by later
    // messages.
    sink().on_message = nullptr;
    // The results are ignored because a test may already have destroyed the window itself.
    for (auto id : opened) (void)backend().destroy(id);
    // Pumping lets the destructions finish before the next test clears the sink.
    layer::pump_for(50ms);
  }
  host::WindowId open(const std::string& label) {
    // The id is kept for TearDown even when it is 0 after a failed creation.
    opened.push_back(layer::open_page(layer::plain_window(label)));
    return opened.back();
  }
  std::vector<host::WindowId> opened;
};

TEST(PageOrigin, OnlyTheProgramsOwnOriginCounts) {
  struct Case {
    const char* uri;
    bool ours;
  };
  // Only the program's scheme with the host exactly "app" and a path counts. A missing path, a
  // longer host, user info, a port, another host or another scheme are all refused, as is an empty
  // string.
  const Case cases[] = {
      {"pelmoran://app/index.html", true},
      {"pelmoran://app/note.html?id=3#top", true},
      {"pelmoran://app", false},
      {"pelmoran://app.example.org/index.html", false},
      {"pelmoran://app@example.org/index.html", false},
      {"pelmoran://app:8080/index.html", false},
      {"pelmoran://other/index.html", false},
      {"https://app/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::linux_desktop::is_page_uri(c.uri), c.ours) << c.uri;
}

TEST_F(PageBridge, EachMessageCarriesTheWindowWhosePageSentIt) {
  const auto first = open("first");
  const auto second = open("second");
  // Each page claims to be the other one in its text: the id must not follow.
  layer::run_js(first, R"(window.__PELMORAN__.core.invoke("who", {label: "second"}); return 0;)");
  layer::run_js(second, R"(window.__PELMORAN__.core.invoke("who", {label: "first"}); return 0;)");
  ASSERT_TRUE(layer::pump_until([] { return calls_of("who").size() == 2; }));

  for (const auto& r : calls_of("who")) {
    auto call = host::protocol::parse_call(r.text);
    ASSERT_TRUE(call) << r.text;
    EXPECT_EQ(call->cmd, "who");
    // A message saying "second" came from the first window, and the other way round.
    EXPECT_EQ(r.id, call->args["label"] == "second" ? first : second) << r.text;
  }
}

TEST_F(PageBridge, AnswersAndEventsReachOnlyTheirPage) {
  const auto asker = open("asker");
  const auto other = open("other");
  // Both pages listen for the same event, so the other page's count shows whether anything reached
  // it.
  for (auto id : {asker, other}) {
    layer::run_js(id, R"(
      window.seen = [];
      window.__PELMORAN__.event.listen("test://ping", (e) => window.seen.push(e.payload));
      return 0;)");
  }
  layer::run_js(asker, R"(
    window.__PELMORAN__.core.invoke("echo", null).then((v) => { window.answer = v; });
    return 0;)");
  ASSERT_TRUE(layer::pump_until([] { return !calls_of("echo").empty(); }));
  const auto call = host::protocol::parse_call(calls_of("echo").front().text);
  ASSERT_TRUE(call);

  // Texts with quotes, a line separator and non-ASCII letters survive the way in.
  const std::string tricky = "\"quoted\" \xE2\x80\xA8 \xC5\x9F\xC4\xB1k </script>";
  // The answer and the event go only to asker, and the answer carries the id that the page gave
  // its call.
  backend().post_to_page(asker, host::protocol::answer_ok(call->id, host::Json(tricky)).dump());
  backend().post_to_page(asker, host::protocol::event("test://ping", host::Json(1)).dump());
  // Waiting until the event is seen and then checking the answer relies on posts to one page
  // arriving in the order they were made.
  ASSERT_TRUE(layer::pump_until([&] { return layer::run_js(asker, "return window.seen.length;") == "1"; }));

  // The answer is compared as JSON text, so the quotes, the separator and the non-ASCII letters
  // must come back unchanged.
  EXPECT_EQ(layer::run_js(asker, "return window.answer;"), host::Json(tricky).dump(-1, ' ', false));
  // "0" is run_js's JSON text for the number zero.
  EXPECT_EQ(layer::run_js(other, "return window.seen.length;"), "0");
}

TEST_F(PageBridge, AnswersGoBackAsTheRepliesToTheirCallsAfterEventsPostedBefore) {
  const auto id = open("replies");
  layer::run_js(id, R"(
    window.log = [];
    const P = window.__PELMORAN__;
    P.event.listen("test://between", (e) => window.log.push("event " + e.payload));
    for (const cmd of ["first", "second", "third"]) {
      P.core.invoke(cmd).then((v) => window.log.push(cmd + " " + v), (e) => window.log.push(cmd + " failed: " + e));
    }
    return 0;)");
  // Waiting for the third call means that all three have been recorded.
  ASSERT_TRUE(layer::pump_until([] { return calls_of("third").size() == 1; }));
  // Each command is sent once, so the first recorded call with that name is the one to answer.
  auto call_of = [](const char* cmd) { return host::protocol::parse_call(calls_of(cmd).front().text)->id; };

  const std::string tricky = "\"quoted\" \xE2\x80\xA8 \xC5\x9F\xC4\xB1k </script>";
  // An event posted before answers (a command's own events) reaches the page
  // first; the answers come in the order they were given.
  backend().post_to_page(id, host::protocol::event("test://between", host::Json(1)).dump());
  // The answers are given in the order first, third, second, so the log's order shows that the
  // page follows the order of the answers, not of the calls.
  backend().answer_page(id, call_of("first"), host::protocol::answer_ok(call_of("first"), host::Json(tricky)).dump());
  // answer_error makes the page's promise reject, and the page's handler logs that as "third
  // failed: no way".
  backend().answer_page(id, call_of("third"), host::protocol::answer_error(call_of("third"), "no way").dump());
  backend().answer_page(id, call_of("second"), host::protocol::answer_ok(call_of("second"), host::Json(2)).dump());
  // A second answer to a call, and one to a call never made, reach nothing.
  backend().answer_page(id, call_of("second"), host::protocol::answer_ok(call_of("second"), host::Json(3)).dump());
  // 7777 is an id that no call here used.
  backend().answer_page(id, 7777, host::protocol::answer_ok(7777, host::Json(4)).dump());
  ASSERT_TRUE(layer::pump_until([&] { return layer::run_js(id, "return window.log.length;") == "4"; }));
  // The extra time would let the duplicate answer or the stray one add a fifth entry if either got
  // through.
  layer::pump_for(100ms);

  EXPECT_EQ(layer::run_js(id, "return window.log;"),
            host::Json::array({"event 1", "first " + tricky, "third failed: no way", "second 2"}).dump());
}

TEST_F(PageBridge, CallsLeftWaitingAreLetGoWhenTheirPageGoes) {
  const auto id = open("reloaded");
  // Straight to the handler, with ids the page interface is far from using.
  const std::string send_held = R"(
    const post = (n) => window.webkit.messageHandlers.pelmoran.postMessage(
        JSON.stringify({t: "invoke", id: n, cmd: "held"}));
    window.first = "waiting";
    post(9001).then((v) => { window.first = v === undefined ? "let go" : v; });
    post(9001);
    post(9002);
    return 0;)";
  // Posting straight to the handler skips the interface, so both 9001 posts share one id. The
  // first one's promise is expected to settle with undefined when the second takes its place,
  // which the page records as "let go".
  layer::run_js(id, send_held);
  ASSERT_TRUE(layer::pump_until([] { return calls_of("held").size() == 3; }));
  // A second call under the same id takes the first one's place.
  EXPECT_TRUE(layer::pump_until([&] { return layer::run_js(id, "return window.first;") == "\"let go\""; }));
  // The second 9001 call is still waiting for its answer.
  EXPECT_TRUE(backend().window(id)->awaits_answer(9001));

  webkit_web_view_reload(backend().window(id)->web_view());
  // Reloading the page drops every call it left waiting, 9001 and 9002 alike.
  ASSERT_TRUE(layer::pump_until([&] { return !backend().window(id)->awaits_answer(9001); }));
  EXPECT_FALSE(backend().window(id)->awaits_answer(9002));
  ASSERT_TRUE(layer::pump_until([&] { return layer::run_js(id, "return typeof window.__PELMORAN__;") == "\"object\""; }));
  // This answer belongs to the old page and has no call to settle.
  backend().answer_page(id, 9001, host::protocol::answer_ok(9001, host::Json("stale")).dump());

  // The new page's calls are answered as before.
  layer::run_js(id, R"(window.__PELMORAN__.core.invoke("after").then((v) => { window.after = v; }); return 0;)");
  ASSERT_TRUE(layer::pump_until([] { return calls_of("after").size() == 1; }));
  // The id is read as a double because call ids are JSON numbers.
  const double after = host::protocol::parse_call(calls_of("after").front().text)->id;
  backend().answer_page(id, after, host::protocol::answer_ok(after, host::Json("fresh")).dump());
  EXPECT_TRUE(layer::pump_until([&] { return layer::run_js(id, "return window.after;") == "\"fresh\""; }));

  // Closed with a call waiting: its answer has nowhere to go.
  layer::run_js(id, send_held);
  // Three more calls, six in all, leave 9001 and 9002 waiting in the new page.
  ASSERT_TRUE(layer::pump_until([] { return calls_of("held").size() == 6; }));
  ASSERT_TRUE(backend().destroy(id));
  // The list is cleared so that TearDown does not destroy the window a second time.
  opened.clear();
  backend().answer_page(id, 9002, host::protocol::answer_ok(9002, host::Json("late")).dump());
  // The test passes when the late answer is dropped and the loop keeps running.
  layer::pump_for(200ms);
}

TEST_F(PageBridge, PagesAreServedFromTheTableAndNothingElse) {
  const auto id = open("assets");
  struct Case {
    const char* path;
    const char* expected;  // [status, content type of a found one] as the page sees them
  };
  // fetch resolves each path against the page's origin. A query string does not change the match,
  // while a path that climbs with .. or ends in a slash is not found. The content type is compared
  // without any parameters after ';'.
  const Case cases[] = {
      {"/style.css", R"([200,"text/css"])"}, {"/app.js?v=2", R"([200,"text/javascript"])"},
      {"/missing.js", "[404,null]"},         {"/../../etc/passwd", "[404,null]"},
      {"/index.html/", "[404,null]"},
  };
  for (const auto& c : cases) {
    const std::string body = std::string("const r = await fetch(") + host::Json(c.path).dump() +
                             "); return [r.status, r.ok ? r.headers.get('content-type').split(';')[0] : null];";
    EXPECT_EQ(layer::run_js(id, body), c.expected) << c.path << "\n" << body;
  }
}

TEST_F(PageBridge, APageCannotLeaveTheProgramsOrigin) {
  const auto id = open("stay");
  // Neither navigation nor a new window to another origin may take the page away.
  layer::run_js(id, R"(location.href = "https://example.org/"; return 0;)");
  layer::run_js(id, R"(window.open("https://example.org/popup"); return 0;)");
  layer::pump_for(300ms);

  // The page keeps its own address and can still reach the host afterwards.
  EXPECT_STREQ(webkit_web_view_get_uri(backend().window(id)->web_view()), "pelmoran://app/index.html");
  layer::run_js(id, R"(window.__PELMORAN__.core.invoke("still-here"); return 0;)");
  EXPECT_TRUE(layer::pump_until([] { return calls_of("still-here").size() == 1; }));
}

TEST_F(PageBridge, AFrameOfAnotherOriginCannotReachTheHost) {
  const auto id = open("framed");
  // Whether the frame is refused or loads without the handler, nothing it
  // says may arrive.
  layer::run_js(id, R"(
    const f = document.createElement("iframe");
    f.src = "data:text/html,<script>window.webkit.messageHandlers.pelmoran.postMessage(" +
            "'{\"t\":\"invoke\",\"id\":1,\"cmd\":\"from-frame\"}')</script>";
    document.body.appendChild(f);
    return 0;)");
  // The frame's script would post an invoke of from-frame; after half a second none may have been
  // recorded.
  layer::pump_for(500ms);
  EXPECT_TRUE(calls_of("from-frame").empty());
}

TEST_F(PageBridge, APageMayDestroyItsOwnWindowFromItsMessage) {
  const auto id = open("self-destroying");
  // The X window id is read while the window object still exists, since the lookup returns null
  // once the window is destroyed.
  const unsigned long xid = backend().window(id)->xid();
  // The hook runs inside the page's message signal, so the window is destroyed from within its own
  // page's callback.
  sink().on_message = [](host::WindowId from, const std::string& text) {
    auto call = host::protocol::parse_call(text);
    if (call && call->cmd == "host:window.destroy") {
      ASSERT_TRUE(backend().destroy(from));
    }
  };
  layer::run_js(id, R"(window.__PELMORAN__.core.invoke("host:window.destroy"); return 0;)");
  ASSERT_TRUE(layer::pump_until([] { return !sink().of("destroyed").empty(); }));
  opened.clear();

  EXPECT_EQ(sink().of("destroyed").front().id, id);
  // After destruction the id names nothing: the lookup is null, show fails, and a later post to
  // the page is dropped.
  EXPECT_EQ(backend().window(id), nullptr);
  EXPECT_FALSE(backend().show(id));
  backend().post_to_page(id, R"({"t":"event","event":"late","payload":null})");
  // The X window goes once the loop has come back from the page's signal.
  EXPECT_TRUE(layer::pump_until([&] { return !layer::x_geometry(xid).viewable; }));
  layer::pump_for(200ms);
}

// Run twice over the same data folder, each time in a process of its own.
TEST(PageStorage, LocalStorageOutlivesTheProcess) {
  // In a child started by run_self, the step variable decides whether this run writes or reads.
  if (const char* step = std::getenv("PELMORAN_STORAGE_STEP")) {
    const auto id = layer::open_page(layer::plain_window("storage"));
    if (std::string(step) == "write") {
      EXPECT_EQ(layer::run_js(id, "localStorage.setItem('kept', 'yes'); return 0;"), "0");
    } else {
      EXPECT_EQ(layer::run_js(id, "return localStorage.getItem('kept');"), "\"yes\"");
    }
    (void)backend().destroy(id);
    layer::pump_for(100ms);
    return;
  }
  // Without the variable this is the parent run. It starts two children one after the other, and
  // both get the same folder, which main makes their XDG data folder.
  const auto data = layer::scratch() / "storage-data";
  for (const std::string step : {"write", "read"}) {
    // run_self returns the child's exit code, which is 0 when the filtered test passed in it.
    EXPECT_EQ(layer::run_self({"--gtest_filter=PageStorage.*", "--gtest_brief=1"},
                              {"PELMORAN_STORAGE_STEP=" + step, "PELMORAN_LAYER_DATA=" + data.string()}),
              0)
        << step;
  }
}

}  // namespace
