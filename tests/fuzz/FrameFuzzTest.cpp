// The device host's socket frames (a 4-byte little-endian length, then JSON) fed as arbitrary
// byte streams through a socket pair: the receiver delivers exactly the whole JSON frames up to
// the first one that is cut short, too long or not JSON, then reports the end; it never reads
// past a frame, never waits for bytes a closed peer cannot send, and what is sent is received.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cmath>
#include <stdexcept>
#include <thread>

#include "platform/core/Text.h"
#include "platform/devhost/JsonMessages.h"
#include "platform/ipc/Connection.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzz_test::Bytes;
using fuzz_test::Frame;
using nlohmann::json;
using platform::ReceiveJson;
using platform::SendJson;
using platform::ipc::Connection;

// What the receiver must deliver, from the framing its header describes: messages up to the
// first frame that is cut short, larger than the limit, or not JSON.
std::vector<json> ExpectedMessages(const Bytes& stream) {
  std::vector<json> messages;
  std::size_t at = 0;
  while (stream.size() - at >= 4) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < 4; ++i) size |= std::to_integer<std::size_t>(stream[at + i]) << (8 * i);
    if (size > platform::kMaxMessageBytes || stream.size() - at - 4 < size) break;
    json message = json::parse(fuzz_test::ToText(std::span(stream).subspan(at + 4, size)), nullptr, false);
    if (message.is_discarded()) break;
    messages.push_back(std::move(message));
    at += 4 + size;
  }
  return messages;
}

// A connected pair: a writer thread pushes `stream` into one end and closes it; the other end
// is received from until it reports the end.
std::vector<json> ReceiveAll(const Bytes& stream) {
  auto pair = Connection::Pair();
  if (!pair) throw std::runtime_error("socketpair");
  std::vector<json> received;
  {
    auto& [writer, reader] = *pair;
    std::thread feed([&writer = writer, &stream] {
      std::size_t at = 0;
      while (at < stream.size()) {
        const ssize_t sent = ::send(writer.descriptor(), stream.data() + at, stream.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) break;  // the reader stopped early and went away
        at += static_cast<std::size_t>(sent);
      }
      ::shutdown(writer.descriptor(), SHUT_WR);
    });
    while (std::optional<json> message = ReceiveJson(reader)) received.push_back(std::move(*message));
    reader = Connection();
    feed.join();
  }
  return received;
}

const char* const kSampleRequests[] = {
    R"({"call":"FindFirstStore"})",
    R"({"call":"ReadPartitionSectors","handle":3,"start":0,"count":1,"bytes":512})",
    R"({"call":"OpenStore","device":"DSK1:"})",
    R"({"call":"WritePartitionSectors","handle":4,"start":7,"count":1,"data":"AAAA"})",
    R"([1,2.5,-3,"x\u00e9",null,true,{"a":{}}])",
    R"("just a string")",
};

TEST(FrameFuzz, ArbitraryStreamsGiveExactlyTheWholeJsonFrames) {
  std::vector<Bytes> corpus;
  Bytes all;
  for (const char* request : kSampleRequests) {
    const Bytes frame = Frame(request);
    corpus.push_back(frame);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  corpus.push_back(all);
  std::vector<std::size_t> headers;
  for (std::size_t at = 0, i = 0; i < std::size(kSampleRequests); at += 4 + std::string_view(kSampleRequests[i++]).size()) {
    for (std::size_t b = 0; b < 4; ++b) headers.push_back(at + b);
  }
  fuzz_test::Mutator mutator(0xF4A3E, {"{", "}", "[", "]", "\"", ",", ":", "\\u0000", "\\ud800", "\xc3", "\xff", "1e999", "-"},
                             headers);
  fuzz_test::Watchdog watchdog(std::chrono::seconds(20));
  std::size_t delivered = 0;
  for (int round = 0; round < 2500; ++round) {
    watchdog.Pet("frames", round);
    const Bytes stream = round % 25 == 0 ? mutator.RandomBytes(64)
                                         : mutator.Mutate(corpus[mutator.Below(corpus.size())], corpus, 8192);
    const std::vector<json> received = ReceiveAll(stream);
    ASSERT_EQ(received, ExpectedMessages(stream)) << "round " << round;
    delivered += received.size();
  }
  EXPECT_GT(delivered, 500u);
}

TEST(FrameFuzz, LengthsAtAndPastTheLimit) {
  const std::string atLimit = "\"" + std::string(platform::kMaxMessageBytes - 2, 'x') + "\"";
  struct Case {
    const char* what;
    Bytes stream;
    std::size_t messages;
  };
  Bytes pastLimit = Frame(atLimit + " ");
  Bytes huge = {std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}, std::byte{'1'}};
  Bytes claimsMore = Frame("{}");
  claimsMore[0] = std::byte{100};
  Bytes deep = Frame(std::string(100000, '[') + std::string(100000, ']'));
  Bytes open = Frame(std::string(200000, '['));
  const Case cases[] = {
      {"exactly the limit", Frame(atLimit), 1},
      {"one past the limit", pastLimit, 0},
      {"a length of 4 GiB", huge, 0},
      {"a length longer than the stream", claimsMore, 0},
      {"a header cut short", Bytes(3, std::byte{1}), 0},
      {"an empty frame", Frame(""), 0},
      {"deeply nested arrays", deep, 1},
      {"arrays never closed", open, 0},
  };
  for (const Case& c : cases) {
    const std::vector<json> received = ReceiveAll(c.stream);
    // Sizes only: comparing or printing deeply nested values recurses once a level.
    EXPECT_EQ(received.size(), c.messages) << c.what;
    EXPECT_EQ(ExpectedMessages(c.stream).size(), c.messages) << c.what;
  }
  const std::vector<json> received = ReceiveAll(Frame(atLimit));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], json(atLimit.substr(1, atLimit.size() - 2)));
}

// Any JSON value, with text of any Unicode character.
json AnyJson(fuzz_test::Mutator& mutator, int depth) {
  switch (mutator.Below(depth > 3 ? 6 : 8)) {
    case 0: return nullptr;
    case 1: return mutator.Below(2) == 0;
    case 2: return static_cast<std::int64_t>(mutator.Boundary(8));
    case 3: return mutator.Boundary(8);
    case 4: {
      const double value = std::ldexp(static_cast<double>(static_cast<std::int64_t>(mutator.Any())),
                                      static_cast<int>(mutator.Below(200)) - 100);
      return value;
    }
    case 5: {
      std::u16string text;
      for (std::uint64_t n = mutator.Below(30); n > 0; --n) {
        char16_t c = static_cast<char16_t>(mutator.Below(0x10000));
        if (c >= 0xD800 && c < 0xE000) c = static_cast<char16_t>(mutator.Below(0x80));
        text += c;
      }
      return platform::Utf16ToUtf8(text);
    }
    case 6: {
      json array = json::array();
      for (std::uint64_t n = mutator.Below(5); n > 0; --n) array.push_back(AnyJson(mutator, depth + 1));
      return array;
    }
    default: {
      json object = json::object();
      for (std::uint64_t n = mutator.Below(5); n > 0; --n) {
        object[std::to_string(mutator.Below(100))] = AnyJson(mutator, depth + 1);
      }
      return object;
    }
  }
}

TEST(FrameFuzz, WhatIsSentIsReceived) {
  fuzz_test::Mutator mutator(0x53454E44);
  auto pair = Connection::Pair();
  ASSERT_TRUE(pair);
  auto& [a, b] = *pair;
  for (int round = 0; round < 2000; ++round) {
    const json message = AnyJson(mutator, 0);
    ASSERT_TRUE(SendJson(a, message)) << "round " << round;
    const std::optional<json> received = ReceiveJson(b);
    ASSERT_TRUE(received) << "round " << round;
    ASSERT_EQ(*received, message) << "round " << round << ": " << message.dump();
  }
  // Too large to send: nothing at all reaches the peer.
  EXPECT_FALSE(SendJson(a, std::string(platform::kMaxMessageBytes, 'x')));
  a = Connection();
  EXPECT_FALSE(ReceiveJson(b));
}

}  // namespace
