// A press of the pointer outside the focused window takes its activation, as
// on Windows, although no window manager moves X's focus: the page hears it.
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include "layer_env.h"

namespace {

using layer::backend;
using layer::sink;
using namespace std::chrono_literals;

class Activation : public testing::Test {
 protected:
  void TearDown() override {
    for (auto id : opened) (void)backend().destroy(id);
    layer::pump_for(50ms);
  }
  host::WindowId open(const std::string& label, int x, bool focused) {
    host::WindowOptions o = layer::plain_window(label);
    o.position = host::Position{host::Unit::physical, static_cast<double>(x), 40};
    o.size = {host::Unit::physical, 200, 120};
    o.focused = focused;
    opened.push_back(layer::open_page(o));
    const auto id = opened.back();
    EXPECT_TRUE(layer::pump_until([&] { return backend().outer_position(id)->x == x && *backend().is_visible(id); }));
    return id;
  }
  // The focus reports of `id` since the last clear, in order.
  static std::string reports(host::WindowId id) {
    std::string out;
    for (const auto& r : sink().of("focus")) {
      if (r.id == id) out += (out.empty() ? "" : " ") + r.text;
    }
    return out;
  }
  static void click_at(int x, int y) {
    layer::pointer_to(x, y);
    layer::click();
  }
  std::vector<host::WindowId> opened;
};

TEST_F(Activation, APressElsewhereTakesItAndAPressInsideGivesItBack) {
  layer::pointer_to(1279, 799);  // without a window manager the focus follows the pointer
  const auto card = open("card", 40, true);
  const auto other = open("other", 400, false);
  ASSERT_TRUE(backend().set_focus(card));
  ASSERT_TRUE(layer::pump_until([&] { return *backend().is_focused(card); }));
  layer::pump_for(100ms);
  sink().clear();

  click_at(140, 100);  // inside: nothing changes
  layer::pump_for(200ms);
  EXPECT_EQ(reports(card), "");

  click_at(500, 100);  // on another window
  EXPECT_TRUE(layer::pump_until([&] { return reports(card) == "false"; })) << reports(card);
  click_at(900, 600);  // and on the desktop: told once
  layer::pump_for(200ms);
  EXPECT_EQ(reports(card), "false");
  EXPECT_EQ(reports(other), "") << "a window without the focus hears nothing";

  click_at(60, 60);  // back inside, X still giving it the keyboard
  EXPECT_TRUE(layer::pump_until([&] { return reports(card) == "false true"; })) << reports(card);
}

TEST_F(Activation, AHiddenWindowHearsNothingMore) {
  layer::pointer_to(1279, 799);
  const auto card = open("hidden-card", 40, true);
  ASSERT_TRUE(backend().set_focus(card));
  ASSERT_TRUE(layer::pump_until([&] { return *backend().is_focused(card); }));
  ASSERT_TRUE(backend().hide(card));
  layer::pump_for(200ms);
  sink().clear();
  click_at(900, 600);
  layer::pump_for(300ms);
  EXPECT_EQ(reports(card), "");
}

}  // namespace
