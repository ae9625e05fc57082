// The page interface script and the host read and write the same messages:
// both sides check themselves against one fixture.
#include <gtest/gtest.h>

#include <fstream>

#include "host/page_protocol.h"

using host::Json;

namespace {

Json fixture() {
  // The path is built from the PELMORAN_SOURCE_DIR macro, so the test finds the shared fixture in
  // the source tree wherever the build runs.
  std::ifstream in(std::string(PELMORAN_SOURCE_DIR) + "/tests/protocol/messages.json");
  return Json::parse(in);
}

}  // namespace

TEST(ProtocolFixture, PageMessagesParseAsExpected) {
  const Json all = fixture();
  for (const auto& entry : all["page_to_host"]) {
    SCOPED_TRACE(entry["name"].get<std::string>());
    auto call = host::protocol::parse_call(entry["text"].get<std::string>());
    const auto& expected = entry["call"];
    // A null call marks text the parser must reject.
    if (expected.is_null()) {
      EXPECT_FALSE(call.has_value());
      continue;
    }
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->id, expected["id"].get<double>());
    EXPECT_EQ(call->cmd, expected["cmd"].get<std::string>());
    // An entry with no args key expects null args.
    EXPECT_EQ(call->args, expected.value("args", Json()));
  }
}

TEST(ProtocolFixture, HostMessagesAreWrittenByteForByte) {
  int built = 0;
  const Json all = fixture();
  for (const auto& entry : all["host_to_page"]) {
    // Entries without a build key have no builder counterpart and are skipped.
    if (!entry.contains("build")) continue;
    SCOPED_TRACE(entry["name"].get<std::string>());
    const auto& b = entry["build"];
    Json msg;
    if (b.contains("answer_ok")) {
      msg = host::protocol::answer_ok(b["answer_ok"]["id"].get<double>(), b["answer_ok"]["value"]);
    } else if (b.contains("answer_error")) {
      msg = host::protocol::answer_error(b["answer_error"]["id"].get<double>(), b["answer_error"]["error"]);
    } else {
      msg = host::protocol::event(b["event"]["event"].get<std::string>(), b["event"]["payload"]);
    }
    // The comparison is made on the dumped text, so key order and number formatting must match the
    // fixture exactly.
    EXPECT_EQ(msg.dump(), entry["text"].get<std::string>());
    ++built;
  }
  // Fails if no entry had a build key, which would otherwise let the test pass without checking
  // anything.
  EXPECT_GT(built, 0);
}
