// The program's origin on Windows: which addresses belong to it (navigation
// and page messages), and the answers built from the embedded assets.
#include <gtest/gtest.h>

#include "platform/win32/webview2/page_origin.h"

namespace {

using namespace platform::win32::webview2;

// The cases pin is_page_uri to one exact origin. The scheme must be https and the host exactly
// pelmoran.localhost, with no port, user info or longer host. A path beginning with "/" is
// required, so the bare origin is refused. A URI that only carries the origin inside its path is
// not taken for it. Query and fragment do not matter.
TEST(PageOriginTest, OnlyTheProgramsOriginBelongsToIt) {
  const std::pair<const char*, bool> cases[] = {
      {"https://pelmoran.localhost/index.html", true},
      {"https://pelmoran.localhost/note.html?id=1#top", true},
      {"https://pelmoran.localhost/", true},
      {"https://pelmoran.localhost", false},
      {"http://pelmoran.localhost/index.html", false},
      {"https://pelmoran.localhost.example.com/index.html", false},
      {"https://pelmoran.localhost:8443/index.html", false},
      {"https://user@pelmoran.localhost/index.html", false},
      {"https://evil.example/https://pelmoran.localhost/", false},
      {"https://other.localhost/index.html", false},
      {"file:///C:/pelmoran/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, ours] : cases) EXPECT_EQ(is_page_uri(uri), ours) << uri;
  // page_url puts the origin and a slash before the page name, and its result is always accepted
  // by is_page_uri.
  EXPECT_EQ(page_url("index.html"), "https://pelmoran.localhost/index.html");
  EXPECT_TRUE(is_page_uri(page_url("pop.html")));
}

// asset_path cuts at whichever of '?' or '#' comes first: in "note.html#x?y" the '#' ends the
// path. Another origin gives no value, not a path.
TEST(PageOriginTest, AssetPathDropsQueryAndFragment) {
  EXPECT_EQ(asset_path("https://pelmoran.localhost/app.js?v=2"), "/app.js");
  EXPECT_EQ(asset_path("https://pelmoran.localhost/note.html#x?y"), "/note.html");
  EXPECT_EQ(asset_path("https://pelmoran.localhost/"), "/");
  EXPECT_FALSE(asset_path("https://example.com/app.js").has_value());
}

TEST(PageOriginTest, AssetsAreAnsweredWithTheirType) {
  // The query is dropped before the lookup, so "index.html?x=1" is served as index.html. The
  // content type comes from the asset, and the HTML page is sent with no-store.
  const PageResponse page = page_response("https://pelmoran.localhost/index.html?x=1");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.reason, "OK");
  EXPECT_EQ(page.headers, "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store");
  EXPECT_NE(page.body.find("<html"), std::string::npos);

  const PageResponse script = page_response("https://pelmoran.localhost/app.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.headers.substr(0, script.headers.find("\r\n")), "Content-Type: text/javascript; charset=utf-8");

  const PageResponse picture = page_response("https://pelmoran.localhost/quab.png");
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.headers.substr(0, picture.headers.find("\r\n")), "Content-Type: image/png");
  // The body keeps the eight-byte PNG signature, so binary assets pass through unchanged.
  EXPECT_EQ(picture.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(PageOriginTest, AnythingElseIsNotFound) {
  // The root path names no asset. A "../" path is not resolved to a real asset. A foreign origin
  // is refused. All three get the same plain-text 404 with no-store.
  for (const char* uri : {"https://pelmoran.localhost/missing.html", "https://pelmoran.localhost/",
                          "https://pelmoran.localhost/../index.html", "https://example.com/index.html"}) {
    const PageResponse r = page_response(uri);
    EXPECT_EQ(r.status, 404) << uri;
    EXPECT_EQ(r.reason, "Not Found") << uri;
    EXPECT_EQ(r.headers, "Content-Type: text/plain; charset=utf-8\r\nCache-Control: no-store") << uri;
    EXPECT_EQ(r.body, "Not Found") << uri;
  }
}

}  // namespace
