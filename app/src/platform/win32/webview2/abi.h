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
  BYTE a;
  BYTE r;
  BYTE g;
  BYTE b;
};

enum class MoveFocusReason : INT32 { programmatic = 0, next = 1, previous = 2 };
enum class WebResourceContext : INT32 { all = 0 };

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;

// Completion and event handlers are all IUnknown and one Invoke with two
// arguments; the program implements them (see callback.h).
template <class A, class B>
struct Handler : IUnknown {
  using First = A;
  using Second = B;
  virtual HRESULT STDMETHODCALLTYPE Invoke(A first, B second) = 0;
};

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : Handler<HRESULT, ICoreWebView2Environment*> {
  static constexpr GUID iid{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
};
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : Handler<HRESULT, ICoreWebView2Controller*> {
  static constexpr GUID iid{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
};
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : Handler<HRESULT, LPCWSTR> {
  static constexpr GUID iid{0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
};
struct ICoreWebView2WebMessageReceivedEventHandler
    : Handler<ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*> {
  static constexpr GUID iid{0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
};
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

struct ICoreWebView2Environment : IUnknown {
  static constexpr GUID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code,
                                                              LPCWSTR reason_phrase, LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;
};

struct ICoreWebView2Controller : IUnknown {
  static constexpr GUID iid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  virtual void STDMETHODCALLTYPE unused_get_IsVisible() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  virtual void STDMETHODCALLTYPE unused_get_Bounds() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual void STDMETHODCALLTYPE unused_get_ZoomFactor() = 0;
  virtual void STDMETHODCALLTYPE unused_put_ZoomFactor() = 0;
  virtual void STDMETHODCALLTYPE unused_add_ZoomFactorChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_ZoomFactorChanged() = 0;
  virtual void STDMETHODCALLTYPE unused_SetBoundsAndZoomFactor() = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;
  virtual void STDMETHODCALLTYPE unused_add_MoveFocusRequested() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_MoveFocusRequested() = 0;
  virtual void STDMETHODCALLTYPE unused_add_GotFocus() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_GotFocus() = 0;
  virtual void STDMETHODCALLTYPE unused_add_LostFocus() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_LostFocus() = 0;
  virtual void STDMETHODCALLTYPE unused_add_AcceleratorKeyPressed() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_AcceleratorKeyPressed() = 0;
  virtual void STDMETHODCALLTYPE unused_get_ParentWindow() = 0;
  virtual void STDMETHODCALLTYPE unused_put_ParentWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;
};

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  static constexpr GUID iid{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
  virtual void STDMETHODCALLTYPE unused_get_DefaultBackgroundColor() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;
};

struct ICoreWebView2 : IUnknown {
  static constexpr GUID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual void STDMETHODCALLTYPE unused_get_Source() = 0;
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual void STDMETHODCALLTYPE unused_NavigateToString() = 0;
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
  virtual void STDMETHODCALLTYPE unused_add_FrameNavigationStarting() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_FrameNavigationStarting() = 0;
  virtual void STDMETHODCALLTYPE unused_add_FrameNavigationCompleted() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_FrameNavigationCompleted() = 0;
  virtual void STDMETHODCALLTYPE unused_add_ScriptDialogOpening() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_ScriptDialogOpening() = 0;
  virtual void STDMETHODCALLTYPE unused_add_PermissionRequested() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_PermissionRequested() = 0;
  virtual void STDMETHODCALLTYPE unused_add_ProcessFailed() = 0;
  virtual void STDMETHODCALLTYPE unused_remove_ProcessFailed() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual void STDMETHODCALLTYPE unused_RemoveScriptToExecuteOnDocumentCreated() = 0;
  virtual void STDMETHODCALLTYPE unused_ExecuteScript() = 0;
  virtual void STDMETHODCALLTYPE unused_CapturePreview() = 0;
  virtual void STDMETHODCALLTYPE unused_Reload() = 0;
  virtual void STDMETHODCALLTYPE unused_PostWebMessageAsJson() = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) = 0;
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
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
};

struct ICoreWebView2Settings : IUnknown {
  static constexpr GUID iid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  virtual void STDMETHODCALLTYPE unused_get_IsScriptEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_put_IsScriptEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsWebMessageEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_put_IsWebMessageEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_get_AreDefaultScriptDialogsEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_put_AreDefaultScriptDialogsEnabled() = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsStatusBarEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;
  virtual void STDMETHODCALLTYPE unused_get_AreDevToolsEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;
  virtual void STDMETHODCALLTYPE unused_get_AreDefaultContextMenusEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual void STDMETHODCALLTYPE unused_get_AreHostObjectsAllowed() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsZoomControlEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr GUID iid{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  virtual void STDMETHODCALLTYPE unused_get_WebMessageAsJson() = 0;
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr GUID iid{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsUserInitiated() = 0;
  virtual void STDMETHODCALLTYPE unused_get_IsRedirected() = 0;
  virtual void STDMETHODCALLTYPE unused_get_RequestHeaders() = 0;
  virtual void STDMETHODCALLTYPE unused_get_Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  virtual void STDMETHODCALLTYPE unused_get_Uri() = 0;
  virtual void STDMETHODCALLTYPE unused_put_NewWindow() = 0;
  virtual void STDMETHODCALLTYPE unused_get_NewWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual void STDMETHODCALLTYPE unused_get_Response() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr GUID iid{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
};

// Only passed on: the program calls none of its methods.
struct ICoreWebView2WebResourceResponse : IUnknown {
  static constexpr GUID iid{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
};

#pragma GCC diagnostic pop

// The entry point of the runtime's EmbeddedBrowserWebView.dll that creates an
// environment: whether to join a running browser process of the same user
// data folder, the kind of runtime (kInstalledRuntime: the Evergreen one), the
// user data folder, environment options (none) and the completion handler.
inline constexpr char kCreateEnvironmentEntry[] = "CreateWebViewEnvironmentWithOptionsInternal";
inline constexpr INT32 kInstalledRuntime = 0;
using CreateEnvironmentFn = HRESULT(STDMETHODCALLTYPE*)(bool check_running_instance, INT32 runtime_type,
                                                        LPCWSTR user_data_folder, IUnknown* options,
                                                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*
                                                            handler);

}  // namespace platform::win32::webview2
