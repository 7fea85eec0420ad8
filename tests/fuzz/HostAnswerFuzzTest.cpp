// The device host's one answer shape as its clients read it: a success's fields, or a failure's
// text and device error code passed on as the host gave them; anything of another shape, and
// any damaged answer text, is a failure of its own, never a success and never an exception.
#include <gtest/gtest.h>

#include "platform/core/Win32Errors.h"
#include "platform/devhost/HostProtocol.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using nlohmann::json;
namespace protocol = platform::host_protocol;

TEST(HostAnswer, TheHostsShapesReadBackAsTheyWereMade) {
  const auto success = protocol::ReadAnswer(protocol::Success({{"handle", 7}}));
  ASSERT_TRUE(success);
  EXPECT_EQ(success->at("handle"), 7);

  const auto failure = protocol::ReadAnswer(protocol::Failure(platform::ERROR_INVALID_HANDLE, "no device has the handle 7"));
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().text, "no device has the handle 7");
  EXPECT_EQ(failure.error().lastError, platform::ERROR_INVALID_HANDLE);

  // Without text of its own, a failure says what its code means; a code of success is never sent.
  const json described = protocol::Failure(platform::ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(described["error"], protocol::DescribeError(platform::ERROR_NO_MORE_ITEMS));
  EXPECT_FALSE(described["error"].get<std::string>().empty());
  EXPECT_EQ(protocol::Failure(platform::ERROR_SUCCESS)["lastError"], platform::ERROR_INVALID_PARAMETER);
}

TEST(HostAnswer, OtherShapesAreFailuresOfTheirOwn) {
  struct Case {
    const char* what;
    std::optional<json> answer;
    std::uint32_t lastError;
  };
  const Case cases[] = {
      {"no answer", std::nullopt, platform::ERROR_FILE_NOT_FOUND},
      {"not an object", json::array({true}), platform::ERROR_INVALID_PARAMETER},
      {"no ok", json{{"handle", 1}}, platform::ERROR_INVALID_PARAMETER},
      {"ok that is no boolean", json{{"ok", 1}}, platform::ERROR_INVALID_PARAMETER},
      {"the old error-only shape", json{{"error", "unknown call"}}, platform::ERROR_INVALID_PARAMETER},
      {"a failure without a code", json{{"ok", false}, {"error", "x"}}, platform::ERROR_INVALID_PARAMETER},
      {"a failure whose code says success", json{{"ok", false}, {"lastError", 0}}, platform::ERROR_INVALID_PARAMETER},
      {"a code past 32 bits", json{{"ok", false}, {"lastError", 1ull << 32}}, platform::ERROR_INVALID_PARAMETER},
      {"a code that is text", json{{"ok", false}, {"lastError", "6"}}, platform::ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    const auto read = protocol::ReadAnswer(c.answer);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error().lastError, c.lastError) << c.what;
    EXPECT_FALSE(read.error().text.empty()) << c.what;
  }
}

TEST(HostAnswerFuzz, DamagedAnswersNeverReadAsSuccessUnlessTheySaySo) {
  const std::vector<fuzz_test::Bytes> corpus = {
      fuzz_test::ToBytes(protocol::Success({{"handle", 3}, {"store", {{"name", "card"}}}}).dump()),
      fuzz_test::ToBytes(protocol::Failure(platform::ERROR_INVALID_HANDLE).dump()),
      fuzz_test::ToBytes(protocol::Failure(platform::ERROR_FILE_NOT_FOUND, "the driver did not start").dump()),
  };
  fuzz_test::Mutator mutator(0xA45E, {"true", "false", "null", "\"ok\"", "\"lastError\"", "\"error\"", "0", "-1",
                                      "4294967296", "{", "}", ",", ":", "[", "]", "\""});
  int successes = 0;
  int failures = 0;
  for (int round = 0; round < 5000; ++round) {
    const fuzz_test::Bytes text = mutator.Mutate(corpus[mutator.Below(corpus.size())], corpus, 512);
    const json answer = json::parse(fuzz_test::ToText(text), nullptr, false);
    if (answer.is_discarded()) continue;
    const bool saysOk = answer.is_object() && answer.contains("ok") && answer["ok"] == true;
    const auto read = protocol::ReadAnswer(answer);
    ASSERT_EQ(read.ok(), saysOk) << "round " << round << ": " << answer.dump();
    if (read) {
      ++successes;
      continue;
    }
    ++failures;
    EXPECT_NE(read.error().lastError, platform::ERROR_SUCCESS) << "round " << round;
    if (answer.is_object() && answer.contains("error") && answer["error"].is_string() && answer.contains("ok") &&
        answer["ok"] == false) {
      EXPECT_EQ(read.error().text, answer["error"].get<std::string>()) << "round " << round;
    }
  }
  // Both kinds were reached, so the checks above were not empty.
  EXPECT_GT(successes, 20);
  EXPECT_GT(failures, 100);
}

}  // namespace
