// The media session through the system media transport controls. Wine has no
// such class: the commands answer null and false at once, without waiting.
#include <gtest/gtest.h>

#include <thread>

#include "core/app_state.h"
#include "platform/media.h"
#include "platform/win32/media_abi.h"
#include "platform/win32/winrt/activation.h"
#include "controls/media.h"

namespace {

using namespace platform::win32;

// Compares a declared interface id with the id parsed from its text form.
bool same(const GUID& a, const char* text) { return a == winrt::guid(text); }

// Each interface id declared in the media and winrt headers must equal the text form the runtime
// gives; for the parameterised ones this checks the ids worked out from their signatures.
TEST(MediaAbiTest, DeclaredIdsAreTheRuntimes) {
  const std::pair<GUID, const char*> cases[] = {
      {media::ISessionManagerStatics::iid, "2050C4EE-11A0-57DE-AED7-C97C70338245"},
      {media::ISessionManager::iid, "CACE8EAC-E86E-504A-AB31-5FF8FF1BCE49"},
      {media::ISession::iid, "7148C835-9B14-5AE2-AB85-DC9B1C14E1A8"},
      {media::IMediaProperties::iid, "68856CF6-ADB4-54B2-AC16-05837907ACB6"},
      {media::IPlaybackInfo::iid, "94B4B6CF-E8BA-51AD-87A7-C10ADE106127"},
      {media::ITimelineProperties::iid, "EDE34136-6F25-588D-8ECF-EA5B6735AAA5"},
      {winrt::IRandomAccessStreamReference::iid, "33EE3134-1DD6-4E3A-8067-D1C162E8642B"},
      {winrt::IRandomAccessStreamWithContentType::iid, "CC254827-4B3D-438F-9232-10C76BC7E038"},
      {winrt::IRandomAccessStream::iid, "905A0FE1-BC53-11DF-8C49-001E4FC686DA"},
      {winrt::IContentTypeProvider::iid, "97D098A5-3B99-4DE9-88A5-E11D2F50C795"},
      {winrt::IInputStream::iid, "905A0FE2-BC53-11DF-8C49-001E4FC686DA"},
      {winrt::IDataReaderFactory::iid, "D7527847-57DA-4E15-914C-06806699A098"},
      {winrt::IDataReader::iid, "E2B50029-B4C1-4314-A4B8-FB813A2F275E"},
      // Parameterised: computed from the declarations' signatures.
      {winrt::IAsyncOperation<media::SessionManagerResult>::iid, "3EEC115E-7346-5C27-8C5F-DA78514A277B"},
      {winrt::IAsyncOperationCompletedHandler<media::SessionManagerResult>::iid, "10F0074E-923D-5510-8F4A-DDE37754CA0E"},
      {winrt::IAsyncOperation<media::MediaPropertiesResult>::iid, "B185E6F3-E0D8-51CB-913F-C98D48C93C46"},
      {winrt::IAsyncOperationCompletedHandler<media::MediaPropertiesResult>::iid, "84593A3D-951A-55B6-8353-5205E577797B"},
      {winrt::IAsyncOperation<winrt::IRandomAccessStreamWithContentType>::iid, "C4A57C5E-32B0-55B3-AD13-CE1C23041ED6"},
      {winrt::IAsyncOperationCompletedHandler<winrt::IRandomAccessStreamWithContentType>::iid,
       "3DDDECF4-1D39-58E8-83B1-DBED541C7F35"},
      {winrt::IAsyncOperation<winrt::UInt32>::iid, "EF60385F-BE78-584B-AAEF-7829ADA2B0DE"},
      {winrt::IAsyncOperationCompletedHandler<winrt::UInt32>::iid, "9343B6E7-E3D2-5E4A-AB2D-2BCE4919A6A4"},
      {winrt::IAsyncOperation<winrt::Boolean>::iid, "CDB5EFB3-5788-509D-9BE1-71CCB8A3362A"},
  };
  int n = 0;
  // n numbers the cases, so a failure names the entry that differs along with its expected text.
  for (const auto& [iid, text] : cases) EXPECT_TRUE(same(iid, text)) << "case " << n++ << ": " << text;
}

// As the command workers run them: on a thread of their own.
TEST(MediaSessionsTest, WithoutTheClassTheCommandsAnswerNullAndFalse) {
  // Each result starts at a value the checks reject, so a worker that never set it fails the test.
  HRESULT activation = S_OK;
  bool session_found = true;
  std::string info;
  bool toggled = true;
  std::thread worker([&] {
    auto& sessions = platform::system_media_sessions();
    (void)winrt::factory_of<media::ISessionManagerStatics>(media::kSessionManagerClass, &activation);
    // current() answers null when there is no session.
    session_found = sessions.current() != nullptr;
    pelmoran::Guarded<pelmoran::ThumbCache> cache;
    // Without a session, get_media's result turns into the text "null".
    info = pelmoran::get_media(sessions, cache).dump();
    // media_cmd answers false when there is no session to send "toggle" to.
    toggled = pelmoran::media_cmd(sessions, "toggle");
  });
  // Joining before the checks means the worker has written every captured value by then.
  worker.join();
  // The class is not there: nothing was started, so nothing was waited for.
  EXPECT_EQ(activation, REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(session_found);
  EXPECT_EQ(info, "null");
  EXPECT_FALSE(toggled);
}

}  // namespace
