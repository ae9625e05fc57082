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
  // Mirrors the two words a pointer to member function takes here: the first word holds the
  // function's address for a non-virtual member, or one plus the vtable byte offset for a virtual
  // one; the second holds the adjustment added to the object pointer.
  struct Representation {
    // For the virtual methods measured here, the vtable byte offset plus one; the odd low bit is
    // what marks the member as virtual.
    intptr_t pointer;
    // The offset added to the object pointer before a call; the slot is read without it.
    intptr_t adjustment;
  };
  // Stops the build if member pointers take another size under this compiler, since the copy below
  // would then read past, or short of, the member pointer.
  static_assert(sizeof(Member) == sizeof(Representation));
  Representation r{};
  // Copying the bytes reads the representation without casting between unrelated types.
  std::memcpy(&r, &member, sizeof r);
  // On 64 bits, a method at slot 5 sits at byte offset 40, so the pointer reads 41 and (41 - 1) /
  // 8 = 5; with 4-byte pointers the same slot reads 21 and (21 - 1) / 4 = 5.
  return static_cast<size_t>(r.pointer - 1) / sizeof(void*);
}

// One row of the table: the method's label, shown when the check fails; the slot read from its
// member pointer; and the slot the WebView2 ABI documents for it.
struct SlotCase {
  const char* method;
  size_t slot;
  size_t documented;
};

// If an interface in abi.h gained or lost a method, every later slot would move, and a call
// through the declaration would land on another method of the object that WebView2 hands over;
// this table catches that for each listed method.
TEST(WebView2AbiTest, CalledMethodsSitAtTheirDocumentedSlots) {
  // Slots 0 to 2 belong to IUnknown's QueryInterface, AddRef and Release, so an interface's first
  // own method sits at 3 (as Invoke does for a handler). A derived interface counts on after every
  // slot of its bases, which is why Controller2::put_DefaultBackgroundColor reads 27 and
  // ICoreWebView2_4::add_DownloadStarting reads 75.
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
      {"CoreWebView2::add_FrameNavigationStarting", slot_of(&ICoreWebView2::add_FrameNavigationStarting), 17},
      {"CoreWebView2::add_PermissionRequested", slot_of(&ICoreWebView2::add_PermissionRequested), 23},
      {"CoreWebView2::add_ProcessFailed", slot_of(&ICoreWebView2::add_ProcessFailed), 25},
      {"CoreWebView2::Reload", slot_of(&ICoreWebView2::Reload), 31},
      {"CoreWebView2_4::add_DownloadStarting", slot_of(&ICoreWebView2_4::add_DownloadStarting), 75},
      {"Environment10::CreateCoreWebView2ControllerOptions",
       slot_of(&ICoreWebView2Environment10::CreateCoreWebView2ControllerOptions), 20},
      {"Environment10::CreateCoreWebView2ControllerWithOptions",
       slot_of(&ICoreWebView2Environment10::CreateCoreWebView2ControllerWithOptions), 21},
      {"ControllerOptions3::put_DefaultBackgroundColor",
       slot_of(&ICoreWebView2ControllerOptions3::put_DefaultBackgroundColor), 10},
      {"ControllerOptions4::put_AllowHostInputProcessing",
       slot_of(&ICoreWebView2ControllerOptions4::put_AllowHostInputProcessing), 12},
      {"Settings3::put_AreBrowserAcceleratorKeysEnabled",
       slot_of(&ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled), 24},
      {"Settings5::put_IsPinchZoomEnabled", slot_of(&ICoreWebView2Settings5::put_IsPinchZoomEnabled), 30},
      {"Settings6::put_IsSwipeNavigationEnabled", slot_of(&ICoreWebView2Settings6::put_IsSwipeNavigationEnabled), 32},
      {"ProcessFailedEventArgs::get_ProcessFailedKind",
       slot_of(&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind), 3},
      {"PermissionRequestedEventArgs::put_State", slot_of(&ICoreWebView2PermissionRequestedEventArgs::put_State), 7},
      {"DownloadStartingEventArgs::put_Cancel", slot_of(&ICoreWebView2DownloadStartingEventArgs::put_Cancel), 5},
      {"Controller::add_AcceleratorKeyPressed", slot_of(&ICoreWebView2Controller::add_AcceleratorKeyPressed), 19},
      {"AcceleratorKeyPressedEventArgs::get_KeyEventKind",
       slot_of(&ICoreWebView2AcceleratorKeyPressedEventArgs::get_KeyEventKind), 3},
      {"AcceleratorKeyPressedEventArgs::get_VirtualKey",
       slot_of(&ICoreWebView2AcceleratorKeyPressedEventArgs::get_VirtualKey), 4},
      {"AcceleratorKeyPressedEventArgs::put_Handled",
       slot_of(&ICoreWebView2AcceleratorKeyPressedEventArgs::put_Handled), 8},
  };
  // EXPECT rather than ASSERT, so one run reports every misplaced method, each named by its label.
  for (const auto& c : cases) EXPECT_EQ(c.slot, c.documented) << c.method;
}

// Formats an id the way the documentation writes it: braces around upper-case hex groups joined by
// hyphens, 38 characters in all.
std::string text_of(const GUID& id) {
  // 38 characters plus the terminating NUL need 39; 40 leaves one spare.
  wchar_t buffer[40];
  StringFromGUID2(id, buffer, 40);
  // Turned into a std::string so that EXPECT_EQ compares the text itself rather than two pointers.
  return platform::win32::narrow(buffer);
}

// One wrong digit in a declared iid would make QueryInterface for that interface fail, or return
// an object of another shape if the wrong id happened to name another interface.
TEST(WebView2AbiTest, InterfaceIdsReadAsDocumented) {
  // The references bind to the declared iid constants themselves, so the ids checked are the ones
  // the program passes.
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
      {ICoreWebView2_4::iid, "{20D02D59-6DF2-42DC-BD06-F98A694B1302}"},
      {ICoreWebView2Environment10::iid, "{EE0EB9DF-6F12-46CE-B53F-3F47B9C928E0}"},
      {ICoreWebView2ControllerOptions::iid, "{12AAE616-8CCB-44EC-BCB3-EB1831881635}"},
      {ICoreWebView2ControllerOptions3::iid, "{B32B191A-8998-57CA-B7CB-E04617E4CE4A}"},
      {ICoreWebView2ControllerOptions4::iid, "{21EB052F-AD39-555E-824A-C87B091D4D36}"},
      {ICoreWebView2Settings2::iid, "{EE9A0F68-F46C-4E32-AC23-EF8CAC224D2A}"},
      {ICoreWebView2Settings3::iid, "{FDB5AB74-AF33-4854-84F0-0A631DEB5EBA}"},
      {ICoreWebView2Settings4::iid, "{CB56846C-4168-4D53-B04F-03B6D6796FF2}"},
      {ICoreWebView2Settings5::iid, "{183E7052-1D03-43A0-AB99-98E043B66B39}"},
      {ICoreWebView2Settings6::iid, "{11CB3ACD-9BC8-43B8-83BF-F40753714F87}"},
      {ICoreWebView2ProcessFailedEventHandler::iid, "{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}"},
      {ICoreWebView2ProcessFailedEventArgs::iid, "{8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}"},
      {ICoreWebView2PermissionRequestedEventHandler::iid, "{15E1C6A3-C72A-4DF3-91D7-D097FBEC6BFD}"},
      {ICoreWebView2PermissionRequestedEventArgs::iid, "{973AE2EF-FF18-4894-8FB2-3C758F046810}"},
      {ICoreWebView2DownloadStartingEventHandler::iid, "{EFEDC989-C396-41CA-83F7-07F845A55724}"},
      {ICoreWebView2DownloadStartingEventArgs::iid, "{E99BBE21-43E9-4544-A732-282764EAFA60}"},
      {ICoreWebView2AcceleratorKeyPressedEventHandler::iid, "{B29C7E28-FA79-41A8-8E44-65811C76DCB2}"},
      {ICoreWebView2AcceleratorKeyPressedEventArgs::iid, "{9F760F8A-FB79-42BE-9990-7B56900FA9C7}"},
  };
  // The comparison is exact and case-sensitive, so the expected strings stay in the upper case
  // that StringFromGUID2 writes; a failure prints both forms side by side.
  for (const auto& [id, documented] : ids) EXPECT_EQ(text_of(id), documented);
}

}  // namespace
