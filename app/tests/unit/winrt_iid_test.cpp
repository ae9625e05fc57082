// The Windows Runtime's ids of parameterised interfaces, computed from their
// signatures, against the ids the runtime's metadata gives them.
#include <gtest/gtest.h>

#include "platform/win32/winrt/pinterface.h"

namespace {

using namespace platform::win32::winrt;

// A runtime class's signature is "rc(" followed by its full name, ";", its default interface's id
// in braces, and ")".
constexpr char kSessionManager[] =
    "rc(Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager;"
    "{cace8eac-e86e-504a-ab31-5ff8ff1bce49})";
constexpr char kMediaProperties[] =
    "rc(Windows.Media.Control.GlobalSystemMediaTransportControlsSessionMediaProperties;"
    "{68856cf6-adb4-54b2-ac16-05837907acb6})";
// A bare braced id is the signature of an interface type argument.
constexpr char kStreamWithContentType[] = "{cc254827-4b3d-438f-9232-10c76bc7e038}";

// what only labels a failing case; signature is hashed, and expected is the id text to compare
// against.
struct Case {
  const char* what;
  std::string_view signature;
  const char* expected;
};

TEST(WinrtIid, ParameterisedIdsFollowTheSignatureRule) {
  // Built at compile time, as the declarations build them.
  static constexpr auto bool_op = pinterface(kAsyncOperationId, "b1");
  static constexpr auto bool_done = pinterface(kAsyncOperationCompletedHandlerId, "b1");
  static constexpr auto manager_op = pinterface(kAsyncOperationId, kSessionManager);
  static constexpr auto manager_done = pinterface(kAsyncOperationCompletedHandlerId, kSessionManager);
  static constexpr auto props_op = pinterface(kAsyncOperationId, kMediaProperties);
  static constexpr auto props_done = pinterface(kAsyncOperationCompletedHandlerId, kMediaProperties);
  static constexpr auto stream_op = pinterface(kAsyncOperationId, kStreamWithContentType);
  static constexpr auto stream_done = pinterface(kAsyncOperationCompletedHandlerId, kStreamWithContentType);
  static constexpr auto u4_op = pinterface(kAsyncOperationId, "u4");
  static constexpr auto u4_done = pinterface(kAsyncOperationCompletedHandlerId, "u4");
  // The expected ids mix lower- and upper-case hex. They are compared as parsed values, so case
  // plays no part.
  const Case cases[] = {
      // mingw-w64's declaration of IAsyncOperation<bool> and its handler
      {"IAsyncOperation<Boolean>", bool_op.view(), "{cdb5efb3-5788-509d-9be1-71ccb8a3362a}"},
      {"AsyncOperationCompletedHandler<Boolean>", bool_done.view(), "{c1d3d1a2-ae17-5a5f-b5a2-bdcc8844889a}"},
      {"IAsyncOperation<SessionManager>", manager_op.view(), "{3EEC115E-7346-5C27-8C5F-DA78514A277B}"},
      {"handler of SessionManager", manager_done.view(), "{10F0074E-923D-5510-8F4A-DDE37754CA0E}"},
      {"IAsyncOperation<MediaProperties>", props_op.view(), "{B185E6F3-E0D8-51CB-913F-C98D48C93C46}"},
      {"handler of MediaProperties", props_done.view(), "{84593A3D-951A-55B6-8353-5205E577797B}"},
      {"IAsyncOperation<IRandomAccessStreamWithContentType>", stream_op.view(),
       "{C4A57C5E-32B0-55B3-AD13-CE1C23041ED6}"},
      {"handler of IRandomAccessStreamWithContentType", stream_done.view(), "{3DDDECF4-1D39-58E8-83B1-DBED541C7F35}"},
      {"IAsyncOperation<UInt32>", u4_op.view(), "{EF60385F-BE78-584B-AAEF-7829ADA2B0DE}"},
      {"handler of UInt32", u4_done.view(), "{9343B6E7-E3D2-5E4A-AB2D-2BCE4919A6A4}"},
  };
  for (const auto& c : cases) {
    // signature_iid derives the id from the signature text alone, so a single wrong character in a
    // signature gives a different id.
    EXPECT_EQ(signature_iid(c.signature), parse_iid(c.expected)) << c.what << ": " << c.signature;
  }
  // The same check run in constant evaluation proves that signature_iid and parse_iid both work at
  // compile time. parse_iid accepts the id without braces too.
  static_assert(signature_iid(bool_op.view()) == parse_iid("cdb5efb3-5788-509d-9be1-71ccb8a3362a"));
}

TEST(WinrtIid, SignaturesAreSplicedWithoutTheirTerminators) {
  // The view must end at the argument's last character. A '\0' from either char array left between
  // the pieces would change every derived id.
  EXPECT_EQ(pinterface(kAsyncOperationId, "u4").view(), "pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};u4)");
}

// A digest over more than one 64-byte block, and over the length where the
// padding spills into a block of its own.
TEST(WinrtIid, Sha1OverBlockBoundaries) {
  // The sixteen prefix bytes count toward each hashed length: 16 + 40 = 56, 16 + 48 = 64 and 16 +
  // 200 = 216. At 56 bytes, the 0x80 byte and the 8-byte length make 65, so the padding spills
  // into a second block. At 64 bytes the text fills a block exactly, and 216 spans four blocks.
  const std::array<uint8_t, 16> none{};
  struct Digest {
    std::string_view text;
    const char* hex;
  };
  const std::string long_text(200, 'a');
  const Digest digests[] = {
      {std::string_view(long_text).substr(0, 40), "9bf8dbd79ff04bbf6f071b279168fbfabde56dd5"},   // 56 bytes in all
      {std::string_view(long_text).substr(0, 48), "367210b0e8c589dbcdc7fa4c699b9f4d82146471"},   // 64
      {std::string_view(long_text), "72b414da41506cce4c27c0e5432327bfe4adce95"},                  // 216
  };
  for (const auto& d : digests) {
    const auto digest = platform::win32::winrt::detail::sha1(none, d.text);
    std::string hex;
    // Each digest byte becomes two lowercase hex digits, high nibble first, to match the expected
    // strings.
    for (uint8_t b : digest) {
      const char* digits = "0123456789abcdef";
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    EXPECT_EQ(hex, d.hex) << d.text.size();
  }
}

}  // namespace
