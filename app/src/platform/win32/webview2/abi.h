/*
 * Declares by hand the WebView2 COM interfaces, handler shapes and enums the program uses, plus
 * the signature of the runtime's entry point that creates an environment. Every call goes through
 * a vtable, so each method must sit at its documented position. Slots 0 to 2 are IUnknown's
 * QueryInterface, AddRef and Release, and a derived interface continues its base's count. Newer
 * interfaces are obtained from a base pointer by QueryInterface with their iid. Handlers are a
 * single Invoke after IUnknown; the program implements them and passes them to the add_ and Create
 * methods.
 */
#pragma once
// The WebView2 interfaces this program uses, declared from Microsoft's
// documented ABI (mingw-w64 has no declarations of them). Each interface
// lists its methods in the order of its documented vtable, up to the last one
// called here; a method that is never called keeps its slot under an
// "unused_" name with a placeholder signature.
#include <windows.h>
#include <objidl.h>
#include <eventtoken.h>

namespace platform::win32::webview2 {

// COM interfaces have no destructor in their vtable: objects are released,
// never deleted through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Four bytes in the order A, R, G, B.
struct Color {
  // The four BYTE fields need no padding, so the struct is exactly four bytes in this order and is
  // passed by value.
  BYTE a;
  BYTE r;
  BYTE g;
  BYTE b;
};

// The values must equal the runtime's numbering; next and previous move focus into the page as Tab
// and Shift+Tab would.
enum class MoveFocusReason : INT32 { programmatic = 0, next = 1, previous = 2 };
// Only the value matching every kind of resource is declared; a filter added with it matches
// requests of any kind.
enum class WebResourceContext : INT32 { all = 0 };
// Which process failed (ProcessFailed); the kinds after these need nothing of the program.
enum class ProcessFailedKind : INT32 { browser_exited = 0, render_exited = 1, render_unresponsive = 2 };
// default_state leaves the request to the runtime's usual handling; it carries this name because
// default is a keyword.
enum class PermissionState : INT32 { default_state = 0, allow = 1, deny = 2 };
// The window message behind an accelerator key event.
enum class KeyEventKind : INT32 { key_down = 0, key_up = 1, system_key_down = 2, system_key_up = 3 };

// These are declared ahead because the handlers and the methods below take pointers to one another
// before their definitions.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2ControllerOptions;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2DownloadStartingEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2AcceleratorKeyPressedEventArgs;

// Completion and event handlers are all IUnknown and one Invoke with two
// arguments; the program implements them (see callback.h).
template <class A, class B>
struct Handler : IUnknown {
  using First = A;
  using Second = B;
  // Invoke is slot 3, after IUnknown's three. The runtime calls it once for a completion and on
  // every occurrence for an event.
  virtual HRESULT STDMETHODCALLTYPE Invoke(A first, B second) = 0;
};

// The first argument is the outcome of creating the environment; the second is the environment
// when that outcome succeeded.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : Handler<HRESULT, ICoreWebView2Environment*> {
  // Each iid is the identifier that QueryInterface matches for its interface. A wrong byte makes
  // the cast fail with E_NOINTERFACE.
  static constexpr GUID iid{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
};
// Used by both controller creation methods: the first argument is the outcome, the second is the
// new controller on success.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : Handler<HRESULT, ICoreWebView2Controller*> {
  static constexpr GUID iid{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
};
// The string handed back is the id of the script just added.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : Handler<HRESULT, LPCWSTR> {
  static constexpr GUID iid{0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
};
struct ICoreWebView2WebMessageReceivedEventHandler
    : Handler<ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*> {
  static constexpr GUID iid{0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
};
// The frame variant, add_FrameNavigationStarting, takes this same handler type as the top-level
// event.
struct ICoreWebView2NavigationStartingEventHandler
    : Handler<ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*> {
  static constexpr GUID iid{0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
};
struct ICoreWebView2NewWindowRequestedEventHandler
    : Handler<ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*> {
  static constexpr GUID iid{0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
};
struct ICoreWebView2WebResourceRequestedEventHandler
    : Handler<ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*> {
  static constexpr GUID iid{0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
};
// The second argument gives the kind of process that failed, through get_ProcessFailedKind.
struct ICoreWebView2ProcessFailedEventHandler : Handler<ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*> {
  static constexpr GUID iid{0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
};
struct ICoreWebView2PermissionRequestedEventHandler
    : Handler<ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*> {
  static constexpr GUID iid{0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
};
struct ICoreWebView2DownloadStartingEventHandler : Handler<ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*> {
  static constexpr GUID iid{0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
};
// Key events come from the controller rather than the web view, so the first argument is the
// controller.
struct ICoreWebView2AcceleratorKeyPressedEventHandler
    : Handler<ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs*> {
  static constexpr GUID iid{0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};
};

// Base environment: CreateCoreWebView2Controller is slot 3 and CreateWebResourceResponse is slot
// 4.
struct ICoreWebView2Environment : IUnknown {
  static constexpr GUID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Builds a response for put_Response on a WebResourceRequested event. headers is one string
  // whose header lines are separated by CRLF.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code,
                                                              LPCWSTR reason_phrase, LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;
};

// Environment2 to 9 add the slots in between; the program reaches 10 directly.
struct ICoreWebView2Environment10 : ICoreWebView2Environment {
  static constexpr GUID iid{0xee0eb9df, 0x6f12, 0x46ce, {0xb5, 0x3f, 0x3f, 0x47, 0xb9, 0xc9, 0x28, 0xe0}};
  // Fifteen placeholders fill slots 5 to 19, so that CreateCoreWebView2ControllerOptions lands at
  // slot 20 and CreateCoreWebView2ControllerWithOptions at slot 21. Adding or dropping one would
  // call the wrong method.
  virtual void STDMETHODCALLTYPE unused_get_BrowserVersionString() = 0;
  virtual void STDMETHODCALLTYPE unused_add_NewBrowserVersionAvailable() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_NewBrowserVersionAvailable() = 0;
  virtual void STDMETHODCALLTYPE unused_CreateWebResourceRequest() = 0;
  virtual void STDMETHODCALLTYPE unused_CreateCoreWebView2CompositionController() = 0;
  virtual void STDMETHODCALLTYPE unused_CreateCoreWebView2PointerInfo() = 0;
  virtual void STDMETHODCALLTYPE unused_GetAutomationProviderForWindow() = 0;
  virtual void STDMETHODCALLTYPE unused_add_BrowserProcessExited() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_BrowserProcessExited() = 0;
  virtual void STDMETHODCALLTYPE unused_CreatePrintSettings() = 0;
  virtual void STDMETHODCALLTYPE unused_get_UserDataFolder() = 0;
  virtual void STDMETHODCALLTYPE unused_add_ProcessInfosChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_ProcessInfosChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_GetProcessInfos() = 0;
  virtual void STDMETHODCALLTYPE unused_CreateContextMenuItem() = 0;
  // Returns a fresh options object; it is queried for Options3 or Options4 before it is passed to
  // the WithOptions call.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) = 0;
  // Like CreateCoreWebView2Controller, but the new controller takes the settings in options; its
  // completion comes through the same handler type.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parent, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
};

// Base options fill slots 3 to 6 with placeholders only, since every option used is reached
// through a later interface.
struct ICoreWebView2ControllerOptions : IUnknown {
  static constexpr GUID iid{0x12aae616, 0x8ccb, 0x44ec, {0xbc, 0xb3, 0xeb, 0x18, 0x31, 0x88, 0x16, 0x35}};
  virtual void STDMETHODCALLTYPE unused_get_ProfileName() = 0;
  virtual void STDMETHODCALLTYPE unused_put_ProfileName() = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsInPrivateModeEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_put_IsInPrivateModeEnabled() = 0;
};

// Options2 adds the script locale.
struct ICoreWebView2ControllerOptions3 : ICoreWebView2ControllerOptions {
  static constexpr GUID iid{0xb32b191a, 0x8998, 0x57ca, {0xb7, 0xcb, 0xe0, 0x46, 0x17, 0xe4, 0xce, 0x4a}};
  virtual void STDMETHODCALLTYPE unused_get_ScriptLocale() = 0;
  virtual void STDMETHODCALLTYPE unused_put_ScriptLocale() = 0;
  virtual void STDMETHODCALLTYPE unused_get_DefaultBackgroundColor() = 0;
  // Slot 10: the base's four slots 3 to 6, then 7 to 9 for the script locale pair and the color
  // getter.
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;
};

struct ICoreWebView2ControllerOptions4 : ICoreWebView2ControllerOptions3 {
  static constexpr GUID iid{0x21eb052f, 0xad39, 0x555e, {0x82, 0x4a, 0xc8, 0x7b, 0x09, 0x1d, 0x4d, 0x36}};
  virtual void STDMETHODCALLTYPE unused_get_AllowHostInputProcessing() = 0;
  // Slot 12, right after its getter at slot 11.
  virtual HRESULT STDMETHODCALLTYPE put_AllowHostInputProcessing(BOOL allow) = 0;
};

struct ICoreWebView2Controller : IUnknown {
  static constexpr GUID iid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  virtual void STDMETHODCALLTYPE unused_get_IsVisible() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  virtual void STDMETHODCALLTYPE unused_get_Bounds() = 0;
  // Slot 6. The bounds are in the parent window's client coordinates, in pixels.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual void STDMETHODCALLTYPE unused_get_ZoomFactor() = 0;
  virtual void STDMETHODCALLTYPE unused_put_ZoomFactor() = 0;
  virtual void STDMETHODCALLTYPE unused_add_ZoomFactorChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_ZoomFactorChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_SetBoundsAndZoomFactor() = 0;
  // Slot 12, after the zoom slots 7 to 11.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;
  virtual void STDMETHODCALLTYPE unused_add_MoveFocusRequested() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_MoveFocusRequested() = 0;
  virtual void STDMETHODCALLTYPE unused_add_GotFocus() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_GotFocus() = 0;
  virtual void STDMETHODCALLTYPE unused_add_LostFocus() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_LostFocus() = 0;
  // Slot 19. The token it fills in is the one a later removal would need.
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                              EventRegistrationToken* token) = 0;
  virtual void STDMETHODCALLTYPE unused_remove_AcceleratorKeyPressed() = 0;
  virtual void STDMETHODCALLTYPE unused_get_ParentWindow() = 0;
  virtual void STDMETHODCALLTYPE unused_put_ParentWindow() = 0;
  // Slot 23. Tells the runtime that the parent window moved on the screen, so the runtime can
  // place its own popups correctly.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Slot 24. Ends this controller's web view; later calls on the controller fail.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // Slot 25, the last slot of the base controller.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;
};

// Controller2 continues directly from slot 25 of the base.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  static constexpr GUID iid{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
  virtual void STDMETHODCALLTYPE unused_get_DefaultBackgroundColor() = 0;
  // Slot 27, after its getter at 26.
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;
};

// The base web view spans slots 3 to 60, which is 58 methods after IUnknown.
struct ICoreWebView2 : IUnknown {
  static constexpr GUID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual void STDMETHODCALLTYPE unused_get_Source() = 0;
  // Slot 5.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual void STDMETHODCALLTYPE unused_NavigateToString() = 0;
  // Slot 7, and its remover is slot 8.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual void STDMETHODCALLTYPE unused_add_ContentLoading() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_ContentLoading() = 0;
  virtual void STDMETHODCALLTYPE unused_add_SourceChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_SourceChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_add_HistoryChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_HistoryChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_add_NavigationCompleted() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_NavigationCompleted() = 0;
  // Slot 17; it takes the same handler type as the top-level event.
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                                EventRegistrationToken* token) = 0;
  virtual void STDMETHODCALLTYPE unused_remove_FrameNavigationStarting() = 0;
  virtual void STDMETHODCALLTYPE unused_add_FrameNavigationCompleted() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_FrameNavigationCompleted() = 0;
  virtual void STDMETHODCALLTYPE unused_add_ScriptDialogOpening() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_ScriptDialogOpening() = 0;
  // Slot 23.
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                            EventRegistrationToken* token) = 0;
  virtual void STDMETHODCALLTYPE unused_remove_PermissionRequested() = 0;
  // Slot 25.
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                      EventRegistrationToken* token) = 0;
  virtual void STDMETHODCALLTYPE unused_remove_ProcessFailed() = 0;
  // Slot 27. The script runs in each new document before that document's own scripts.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual void STDMETHODCALLTYPE unused_RemoveScriptToExecuteOnDocumentCreated() = 0;
  virtual void STDMETHODCALLTYPE unused_ExecuteScript() = 0;
  virtual void STDMETHODCALLTYPE unused_CapturePreview() = 0;
  // Slot 31.
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  virtual void STDMETHODCALLTYPE unused_PostWebMessageAsJson() = 0;
  // Slot 33. The page receives the text as a plain string in its message event.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) = 0;
  // Slot 34, and its remover is slot 35.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  virtual void STDMETHODCALLTYPE unused_CallDevToolsProtocolMethod() = 0;
  virtual void STDMETHODCALLTYPE unused_get_BrowserProcessId() = 0;
  virtual void STDMETHODCALLTYPE unused_get_CanGoBack() = 0;
  virtual void STDMETHODCALLTYPE unused_get_CanGoForward() = 0;
  virtual void STDMETHODCALLTYPE unused_GoBack() = 0;
  virtual void STDMETHODCALLTYPE unused_GoForward() = 0;
  virtual void STDMETHODCALLTYPE unused_GetDevToolsProtocolEventReceiver() = 0;
  virtual void STDMETHODCALLTYPE unused_Stop() = 0;
  // Slot 44, and its remover is slot 45.
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  virtual void STDMETHODCALLTYPE unused_add_DocumentTitleChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_DocumentTitleChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_get_DocumentTitle() = 0;
  virtual void STDMETHODCALLTYPE unused_AddHostObjectToScript() = 0;
  virtual void STDMETHODCALLTYPE unused_RemoveHostObjectFromScript() = 0;
  virtual void STDMETHODCALLTYPE unused_OpenDevToolsWindow() = 0;
  virtual void STDMETHODCALLTYPE unused_add_ContainsFullScreenElementChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_ContainsFullScreenElementChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_get_ContainsFullScreenElement() = 0;
  // Slot 55. The event fires only for requests that match a filter added at slot 57.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  // Slot 57. The uri may contain * wildcards.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
  virtual void STDMETHODCALLTYPE unused_RemoveWebResourceRequestedFilter() = 0;
  virtual void STDMETHODCALLTYPE unused_add_WindowCloseRequested() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_WindowCloseRequested() = 0;
};

// ICoreWebView2_2 and _3 add the slots in between; the program reaches _4 directly.
struct ICoreWebView2_4 : ICoreWebView2 {
  // The thirteen placeholders below take slots 61 to 73, so add_DownloadStarting lands at slot 75,
  // after remove_FrameCreated at 74.
  static constexpr GUID iid{0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
  virtual void STDMETHODCALLTYPE unused_add_WebResourceResponseReceived() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_WebResourceResponseReceived() = 0;
  virtual void STDMETHODCALLTYPE unused_NavigateWithWebResourceRequest() = 0;
  virtual void STDMETHODCALLTYPE unused_add_DOMContentLoaded() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_DOMContentLoaded() = 0;
  virtual void STDMETHODCALLTYPE unused_get_CookieManager() = 0;
  virtual void STDMETHODCALLTYPE unused_get_Environment() = 0;
  virtual void STDMETHODCALLTYPE unused_TrySuspend() = 0;
  virtual void STDMETHODCALLTYPE unused_Resume() = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsSuspended() = 0;
  virtual void STDMETHODCALLTYPE unused_SetVirtualHostNameToFolderMapping() = 0;
  virtual void STDMETHODCALLTYPE unused_ClearVirtualHostNameToFolderMapping() = 0;
  virtual void STDMETHODCALLTYPE unused_add_FrameCreated() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_FrameCreated() = 0;
  // Slot 75.
  virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                         EventRegistrationToken* token) = 0;
};

// Settings come in getter and setter pairs from slot 3, so each put_ below is the even slot after
// its getter.
struct ICoreWebView2Settings : IUnknown {
  static constexpr GUID iid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  virtual void STDMETHODCALLTYPE unused_get_IsScriptEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_put_IsScriptEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsWebMessageEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_put_IsWebMessageEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_get_AreDefaultScriptDialogsEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_put_AreDefaultScriptDialogsEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsStatusBarEnabled() = 0;
  // Slot 10.
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;
  virtual void STDMETHODCALLTYPE unused_get_AreDevToolsEnabled() = 0;
  // Slot 12.
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;
  virtual void STDMETHODCALLTYPE unused_get_AreDefaultContextMenusEnabled() = 0;
  // Slot 14.
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual void STDMETHODCALLTYPE unused_get_AreHostObjectsAllowed() = 0;
  // Slot 16.
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsZoomControlEnabled() = 0;
  // Slot 18; the pair at 19 and 20 ends the base settings.
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsBuiltInErrorPageEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_put_IsBuiltInErrorPageEnabled() = 0;
};

// Settings2 to Settings6 each derive from the one before, adding slots in order from 21.
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  static constexpr GUID iid{0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
  virtual void STDMETHODCALLTYPE unused_get_UserAgent() = 0;
  virtual void STDMETHODCALLTYPE unused_put_UserAgent() = 0;
};

struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  static constexpr GUID iid{0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
  virtual void STDMETHODCALLTYPE unused_get_AreBrowserAcceleratorKeysEnabled() = 0;
  // Slot 24, after Settings2's slots 21 and 22.
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL enabled) = 0;
};

struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
  static constexpr GUID iid{0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};
  virtual void STDMETHODCALLTYPE unused_get_IsPasswordAutosaveEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_put_IsPasswordAutosaveEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsGeneralAutofillEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_put_IsGeneralAutofillEnabled() = 0;
};

struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
  static constexpr GUID iid{0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
  virtual void STDMETHODCALLTYPE unused_get_IsPinchZoomEnabled() = 0;
  // Slot 30, after Settings4's slots 25 to 28.
  virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL enabled) = 0;
};

struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
  static constexpr GUID iid{0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};
  virtual void STDMETHODCALLTYPE unused_get_IsSwipeNavigationEnabled() = 0;
  // Slot 32.
  virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL enabled) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr GUID iid{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
  // The string returned is allocated by COM and must be freed with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  virtual void STDMETHODCALLTYPE unused_get_WebMessageAsJson() = 0;
  // Fails when the page posted something other than a string; on success the caller frees the text
  // with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr GUID iid{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  // The caller frees the returned uri with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsUserInitiated() = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsRedirected() = 0;
  virtual void STDMETHODCALLTYPE unused_get_RequestHeaders() = 0;
  virtual void STDMETHODCALLTYPE unused_get_Cancel() = 0;
  // TRUE stops the navigation before it begins.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  virtual void STDMETHODCALLTYPE unused_get_Uri() = 0;
  virtual void STDMETHODCALLTYPE unused_put_NewWindow() = 0;
  virtual void STDMETHODCALLTYPE unused_get_NewWindow() = 0;
  // TRUE with no new window set means no window opens for the request.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  // The request is returned with a reference that the caller releases.
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual void STDMETHODCALLTYPE unused_get_Response() = 0;
  // Giving a response answers the request without going to the network.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr GUID iid{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  static constexpr GUID iid{0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
  // Fills in one of the values of ProcessFailedKind.
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
  virtual void STDMETHODCALLTYPE unused_get_Uri() = 0;
  virtual void STDMETHODCALLTYPE unused_get_PermissionKind() = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsUserInitiated() = 0;
  virtual void STDMETHODCALLTYPE unused_get_State() = 0;
  // allow or deny settles the request at once, without asking the user.
  virtual HRESULT STDMETHODCALLTYPE put_State(PermissionState state) = 0;
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
  static constexpr GUID iid{0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
  virtual void STDMETHODCALLTYPE unused_get_DownloadOperation() = 0;
  virtual void STDMETHODCALLTYPE unused_get_Cancel() = 0;
  // TRUE stops the download.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

struct ICoreWebView2AcceleratorKeyPressedEventArgs : IUnknown {
  static constexpr GUID iid{0x9f760f8a, 0xfb79, 0x42be, {0x99, 0x90, 0x7b, 0x56, 0x90, 0x0f, 0xa9, 0xc7}};
  // Says whether the event came from a key-down, key-up or system key message.
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventKind(KeyEventKind* kind) = 0;
  // The virtual-key code of the key, such as VK_ESCAPE.
  virtual HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) = 0;
  virtual void STDMETHODCALLTYPE unused_get_KeyEventLParam() = 0;
  virtual void STDMETHODCALLTYPE unused_get_PhysicalKeyStatus() = 0;
  virtual void STDMETHODCALLTYPE unused_get_Handled() = 0;
  // TRUE keeps the key from reaching the page.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

// Only passed on: the program calls none of its methods.
struct ICoreWebView2WebResourceResponse : IUnknown {
  // The iid is still needed because the object is passed as this interface type.
  static constexpr GUID iid{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
};

#pragma GCC diagnostic pop

// The entry point of the runtime's EmbeddedBrowserWebView.dll that creates an
// environment. The meaning of its first argument is not documented (the
// program passes true); then come the kind of runtime (kInstalledRuntime: the
// Evergreen one), the user data folder, environment options (none) and the
// completion handler.
inline constexpr char kCreateEnvironmentEntry[] = "CreateWebViewEnvironmentWithOptionsInternal";
inline constexpr INT32 kInstalledRuntime = 0;
using CreateEnvironmentFn = HRESULT(STDMETHODCALLTYPE*)(bool undocumented, INT32 runtime_type,
                                                        LPCWSTR user_data_folder, IUnknown* options,
                                                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*
                                                            handler);

}  // namespace platform::win32::webview2
