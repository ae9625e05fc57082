/*
 * Checks the embedded page assets against the files under the source tree's src directory. It also
 * covers how lookups treat query strings, case and other path forms, that a corrupt compressed
 * stream is refused, and how the page bootstrap script begins.
 */
#include <gtest/gtest.h>

#include "host/assets.h"
#include "support/fixture.h"

#ifndef PELMORAN_SOURCE_DIR
#error "PELMORAN_SOURCE_DIR must name the source tree"
#endif

TEST(Assets, EveryPageIsServedAsWrittenAndNothingElse) {
  const char* paths[] = {"/index.html", "/app.js",      "/style.css", "/pop.html",   "/pop.js",
                         "/pop.css",    "/note.html",   "/editor.html", "/editor.js", "/editor.css",
                         "/i18n.js",    "/theme.js",    "/theme.css", "/log.js",     "/common.js",
                         "/icons.js",   "/privacy-policy.js", "/quab.png"};
  // Matching the count to this list makes a page that is embedded but not listed fail here, just
  // as a listed page that is not embedded fails below.
  ASSERT_EQ(host::kEmbeddedAssetCount, std::size(paths));
  for (const char* p : paths) {
    auto asset = host::find_asset(p);
    ASSERT_TRUE(asset) << p;
    EXPECT_EQ(asset->bytes, test_support::read_file(std::string(PELMORAN_SOURCE_DIR) + "/src" + p)) << p;
  }
  // A query string is dropped before the lookup, but the rest of the path must match exactly, case
  // included.
  EXPECT_EQ(host::find_asset("/index.html?x=1")->mime, "text/html");
  EXPECT_EQ(host::find_asset("/quab.png")->mime, "image/png");
  for (const char* p : {"/", "/missing.html", "index.html", "/INDEX.HTML", "/../index.html"}) {
    EXPECT_FALSE(host::find_asset(p)) << p;
  }
}

TEST(Assets, CorruptStreamIsRefused) {
  const unsigned char junk[] = {0x1b, 0x03, 0x00, 0xf8, 0xff};
  EXPECT_FALSE(host::brotli_decompress(junk, sizeof junk));
}

TEST(Assets, BootstrapNamesTheWindowBeforeTheInterface) {
  auto script = host::page_bootstrap_script("note-20261214-101010");
  // rfind from position 0 matches only at the very start, so the label assignment must be the
  // script's first line.
  EXPECT_EQ(script.rfind("window.__PELMORAN_INIT__ = {\"label\":\"note-20261214-101010\"};\n", 0), 0u);
  EXPECT_NE(script.find("window.__PELMORAN__"), std::string::npos);
}
