// Frames on stream sockets and whole messages on packet sockets: what is sent arrives whole and
// alone; a frame past the limit, cut short, or ended by the peer midway is refused as such.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>
#include <string>
#include <thread>

#include "platform/core/LittleEndian.h"
#include "platform/ipc/Connection.h"
#include "tests/ipc/IpcTestSupport.h"

namespace {

using ipc_test::Bytes;
using platform::ipc::Connection;
using platform::ipc::IpcError;
using platform::ipc::SocketKind;

constexpr std::size_t kLimit = 4096;

std::pair<Connection, Connection> StreamPair() {
  auto pair = Connection::Pair(SocketKind::Stream);
  if (!pair) throw std::runtime_error("socketpair");
  return std::move(*pair);
}

std::vector<std::byte> Header(std::uint32_t length) {
  std::vector<std::byte> header(platform::ipc::kFrameHeaderBytes);
  platform::Store32(header, 0, length);
  return header;
}

TEST(Frames, PayloadsArriveWholeAndInOrder) {
  auto [a, b] = StreamPair();
  std::string binary("\0\xff\x01\n\r", 5);
  const std::vector<std::vector<std::byte>> payloads = {
      {}, Bytes("x"), Bytes(binary), Bytes(std::string(kLimit, 'L')), Bytes("{\"call\":\"Status\"}")};
  // All sent before any is read: frames must not run into each other in the stream.
  std::thread writer([&a = a, &payloads] {
    for (const auto& payload : payloads) ASSERT_TRUE(a.SendFrame(payload, kLimit));
  });
  for (const auto& payload : payloads) {
    auto received = b.ReceiveFrame(kLimit);
    ASSERT_TRUE(received) << platform::ipc::Describe(received.error());
    EXPECT_EQ(*received, payload);
  }
  writer.join();
}

TEST(Frames, TheLengthIsFourBytesLittleEndianBeforeThePayload) {
  auto [a, b] = StreamPair();
  ASSERT_TRUE(a.SendFrame(Bytes("abc"), kLimit));
  std::array<std::byte, 7> raw{};
  ASSERT_EQ(::recv(b.descriptor(), raw.data(), raw.size(), MSG_WAITALL), 7);
  EXPECT_EQ(std::vector<std::byte>(raw.begin(), raw.end()),
            (std::vector<std::byte>{std::byte{3}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{'a'},
                                    std::byte{'b'}, std::byte{'c'}}));
}

TEST(Frames, AFramePastTheLimitIsNeitherSentNorRead) {
  auto [a, b] = StreamPair();
  const std::vector<std::byte> tooLong(kLimit + 1, std::byte{'x'});
  const auto sent = a.SendFrame(tooLong, kLimit);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), IpcError::TooLarge);
  // Nothing of it went out: the next frame is the first the peer sees.
  ASSERT_TRUE(a.SendFrame(Bytes("next"), kLimit));
  EXPECT_EQ(*b.ReceiveFrame(kLimit), Bytes("next"));

  // A header that claims more than the receiver's limit is refused before any allocation.
  struct Case {
    const char* what;
    std::uint32_t length;
  };
  for (const Case& c : {Case{"one past the limit", kLimit + 1}, Case{"4 GiB", 0xFFFFFFFFu}}) {
    ipc_test::WriteRaw(a.descriptor(), Header(c.length));
    const auto received = b.ReceiveFrame(kLimit);
    ASSERT_FALSE(received) << c.what;
    EXPECT_EQ(received.error(), IpcError::TooLarge) << c.what;
  }
}

TEST(Frames, AnEndBetweenFramesIsClosedAndWithinOneIsTruncated) {
  struct Case {
    const char* what;
    std::vector<std::byte> stream;
    IpcError error;
  };
  std::vector<std::byte> cutPayload = Header(10);
  cutPayload.push_back(std::byte{'a'});
  const Case cases[] = {
      {"nothing at all", {}, IpcError::Closed},
      {"a header cut short", {std::byte{5}, std::byte{0}}, IpcError::Truncated},
      {"a payload cut short", cutPayload, IpcError::Truncated},
  };
  for (const Case& c : cases) {
    auto [a, b] = StreamPair();
    ipc_test::WriteRaw(a.descriptor(), c.stream);
    a = Connection();
    const auto received = b.ReceiveFrame(kLimit);
    ASSERT_FALSE(received) << c.what;
    EXPECT_EQ(received.error(), c.error) << c.what << ": " << platform::ipc::Describe(received.error());
  }
}

TEST(Frames, ShutdownWakesABlockedReceive) {
  auto [a, b] = StreamPair();
  std::optional<IpcError> seen;
  std::thread reader([&b = b, &seen] {
    const auto received = b.ReceiveFrame(kLimit);
    if (!received) seen = received.error();
  });
  b.Shutdown();
  reader.join();
  EXPECT_EQ(seen, IpcError::Closed);
  // The peer is still connected and was not the one that ended it.
  EXPECT_TRUE(a.valid());
}

TEST(Frames, ShuttingDownReceivingStillLetsAnAnswerOut) {
  auto [a, b] = StreamPair();
  b.Shutdown(Connection::Direction::Receiving);
  EXPECT_EQ(b.ReceiveFrame(kLimit).error(), IpcError::Closed);
  ASSERT_TRUE(b.SendFrame(Bytes("answer"), kLimit));
  EXPECT_EQ(*a.ReceiveFrame(kLimit), Bytes("answer"));
}

TEST(Messages, ArriveWholeAndOversizeOnesAreRefused) {
  auto pair = Connection::Pair(SocketKind::Packet);
  ASSERT_TRUE(pair);
  auto& [a, b] = *pair;
  ASSERT_TRUE(a.SendMessage(Bytes("first"), 16));
  ASSERT_TRUE(a.SendMessage(Bytes("second"), 16));
  ASSERT_TRUE(a.SendMessage(Bytes(std::string(17, 'x')), 64));
  ASSERT_TRUE(a.SendMessage(Bytes("after"), 16));
  EXPECT_EQ(*b.ReceiveMessage(16), Bytes("first"));
  EXPECT_EQ(*b.ReceiveMessage(16), Bytes("second"));
  // Too long for the receiver: refused, and gone; the next message is intact.
  EXPECT_EQ(b.ReceiveMessage(16).error(), IpcError::TooLarge);
  EXPECT_EQ(*b.ReceiveMessage(16), Bytes("after"));

  EXPECT_EQ(a.SendMessage(Bytes(std::string(17, 'x')), 16).error(), IpcError::TooLarge);
  // An empty message would read as the end on the other side.
  EXPECT_EQ(a.SendMessage({}, 16).error(), IpcError::TooLarge);
  a = Connection();
  EXPECT_EQ(b.ReceiveMessage(16).error(), IpcError::Closed);
}

TEST(Messages, WaitReadableSeesAMessageOrTimesOut) {
  auto pair = Connection::Pair(SocketKind::Packet);
  ASSERT_TRUE(pair);
  auto& [a, b] = *pair;
  EXPECT_EQ(b.WaitReadable(std::chrono::milliseconds(0)).error(), IpcError::TimedOut);
  ASSERT_TRUE(a.SendMessage(Bytes("ping"), 16));
  EXPECT_TRUE(b.WaitReadable(std::chrono::milliseconds(0)));
}

}  // namespace
