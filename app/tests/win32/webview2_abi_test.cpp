// The declared WebView2 interfaces against the documented ABI: every method
// the program calls sits at its documented vtable slot, and every interface
// id reads as documented.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/win32/text.h"
#include "platform/win32/webview2/abi.h"

namespace {

using namespace platform::win32::webview2;

// The slot of a virtual method, from its member pointer: in this compiler's
// ABI the pointer holds one plus the method's byte offset in the vtable.
template <class Member>
size_t slot_of(Member member) {
  struct Representation {
    intptr_t pointer;
    intptr_t adjustment;
  };
  static_assert(sizeof(Member) == sizeof(Representation));
  Representation r{};
  std::memcpy(&r, &member, sizeof r);
  return static_cast<size_t>(r.pointer - 1) / sizeof(void*);
}

struct SlotCase {
  const char* method;
  size_t slot;
  size_t documented;
};

TEST(WebView2AbiTest, CalledMethodsSitAtTheirDocumentedSlots) {
  const SlotCase cases[] = {
      {"Environment::CreateCoreWebView2Controller", slot_of(&ICoreWebView2Environment::CreateCoreWebView2Controller), 3},
      {"Environment::CreateWebResourceResponse", slot_of(&ICoreWebView2Environment::CreateWebResourceResponse), 4},
      {"Controller::put_IsVisible", slot_of(&ICoreWebView2Controller::put_IsVisible), 4},
      {"Controller::put_Bounds", slot_of(&ICoreWebView2Controller::put_Bounds), 6},
      {"Controller::MoveFocus", slot_of(&ICoreWebView2Controller::MoveFocus), 12},
      {"Controller::NotifyParentWindowPositionChanged",
       slot_of(&ICoreWebView2Controller::NotifyParentWindowPositionChanged), 23},
      {"Controller::Close", slot_of(&ICoreWebView2Controller::Close), 24},
      {"Controller::get_CoreWebView2", slot_of(&ICoreWebView2Controller::get_CoreWebView2), 25},
      {"Controller2::put_DefaultBackgroundColor", slot_of(&ICoreWebView2Controller2::put_DefaultBackgroundColor), 27},
      {"CoreWebView2::get_Settings", slot_of(&ICoreWebView2::get_Settings), 3},
      {"CoreWebView2::Navigate", slot_of(&ICoreWebView2::Navigate), 5},
      {"CoreWebView2::add_NavigationStarting", slot_of(&ICoreWebView2::add_NavigationStarting), 7},
      {"CoreWebView2::AddScriptToExecuteOnDocumentCreated",
       slot_of(&ICoreWebView2::AddScriptToExecuteOnDocumentCreated), 27},
      {"CoreWebView2::PostWebMessageAsString", slot_of(&ICoreWebView2::PostWebMessageAsString), 33},
      {"CoreWebView2::add_WebMessageReceived", slot_of(&ICoreWebView2::add_WebMessageReceived), 34},
      {"CoreWebView2::add_NewWindowRequested", slot_of(&ICoreWebView2::add_NewWindowRequested), 44},
      {"CoreWebView2::add_WebResourceRequested", slot_of(&ICoreWebView2::add_WebResourceRequested), 55},
      {"CoreWebView2::AddWebResourceRequestedFilter", slot_of(&ICoreWebView2::AddWebResourceRequestedFilter), 57},
      {"Settings::put_IsStatusBarEnabled", slot_of(&ICoreWebView2Settings::put_IsStatusBarEnabled), 10},
      {"Settings::put_AreDevToolsEnabled", slot_of(&ICoreWebView2Settings::put_AreDevToolsEnabled), 12},
      {"Settings::put_AreDefaultContextMenusEnabled",
       slot_of(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled), 14},
      {"Settings::put_AreHostObjectsAllowed", slot_of(&ICoreWebView2Settings::put_AreHostObjectsAllowed), 16},
      {"Settings::put_IsZoomControlEnabled", slot_of(&ICoreWebView2Settings::put_IsZoomControlEnabled), 18},
      {"WebMessageReceivedEventArgs::get_Source", slot_of(&ICoreWebView2WebMessageReceivedEventArgs::get_Source), 3},
      {"WebMessageReceivedEventArgs::TryGetWebMessageAsString",
       slot_of(&ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString), 5},
      {"NavigationStartingEventArgs::get_Uri", slot_of(&ICoreWebView2NavigationStartingEventArgs::get_Uri), 3},
      {"NavigationStartingEventArgs::put_Cancel", slot_of(&ICoreWebView2NavigationStartingEventArgs::put_Cancel), 8},
      {"NewWindowRequestedEventArgs::put_Handled", slot_of(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled), 6},
      {"WebResourceRequestedEventArgs::get_Request",
       slot_of(&ICoreWebView2WebResourceRequestedEventArgs::get_Request), 3},
      {"WebResourceRequestedEventArgs::put_Response",
       slot_of(&ICoreWebView2WebResourceRequestedEventArgs::put_Response), 5},
      {"WebResourceRequest::get_Uri", slot_of(&ICoreWebView2WebResourceRequest::get_Uri), 3},
      {"a handler's Invoke", slot_of(&ICoreWebView2WebMessageReceivedEventHandler::Invoke), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(c.slot, c.documented) << c.method;
}

std::string text_of(const GUID& id) {
  wchar_t buffer[40];
  StringFromGUID2(id, buffer, 40);
  return platform::win32::narrow(buffer);
}

TEST(WebView2AbiTest, InterfaceIdsReadAsDocumented) {
  const std::pair<const GUID&, const char*> ids[] = {
      {ICoreWebView2Environment::iid, "{B96D755E-0319-4E92-A296-23436F46A1FC}"},
      {ICoreWebView2Controller::iid, "{4D00C0D1-9434-4EB6-8078-8697A560334F}"},
      {ICoreWebView2Controller2::iid, "{C979903E-D4CA-4228-92EB-47EE3FA96EAB}"},
      {ICoreWebView2::iid, "{76ECEACB-0462-4D94-AC83-423A6793775E}"},
      {ICoreWebView2Settings::iid, "{E562E4F0-D7FA-43AC-8D71-C05150499F00}"},
      {ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::iid, "{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"},
      {ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::iid, "{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"},
      {ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::iid,
       "{B99369F3-9B11-47B5-BC6F-8E7895FCEA17}"},
      {ICoreWebView2WebMessageReceivedEventHandler::iid, "{57213F19-00E6-49FA-8E07-898EA01ECBD2}"},
      {ICoreWebView2NavigationStartingEventHandler::iid, "{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}"},
      {ICoreWebView2NewWindowRequestedEventHandler::iid, "{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}"},
      {ICoreWebView2WebResourceRequestedEventHandler::iid, "{AB00B74C-15F1-4646-80E8-E76341D25D71}"},
      {ICoreWebView2WebMessageReceivedEventArgs::iid, "{0F99A40C-E962-4207-9E92-E3D542EFF849}"},
      {ICoreWebView2NavigationStartingEventArgs::iid, "{5B495469-E119-438A-9B18-7604F25F2E49}"},
      {ICoreWebView2NewWindowRequestedEventArgs::iid, "{34ACB11C-FC37-4418-9132-F9C21D1EAFB9}"},
      {ICoreWebView2WebResourceRequestedEventArgs::iid, "{453E667F-12C7-49D4-BE6D-DDBE7956F57A}"},
      {ICoreWebView2WebResourceRequest::iid, "{97055CD4-512C-4264-8B5F-E3F446CEA6A5}"},
      {ICoreWebView2WebResourceResponse::iid, "{AAFCC94F-FA27-48FD-97DF-830EF75AAEC9}"},
  };
  for (const auto& [id, documented] : ids) EXPECT_EQ(text_of(id), documented);
}

}  // namespace
