// Packet framing on loopback: one nlRead per nlWrite at every size, the marker and 2-byte
// big-endian length on the wire, frames that arrive in pieces, and frames a peer gets wrong: too
// long for the buffer (skipped, the stream stays in step), too long for any packet (connection
// broken), without the marker (out of step), empty (read as 0, one per read), cut off by a close,
// begun and never finished. A peer that does not take its packets holds up the writer's next
// packet, which is never skipped.
#include <cstring>
#include <numeric>
#include <thread>

#include "hawknl/loopback.h"

namespace nltest {
namespace {

std::vector<uint8_t> Pattern(std::size_t n) {
    std::vector<uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

class FramingTest : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        listener_ = Listen(NL_RELIABLE_PACKETS);
    }
    // A framed client connected to the listener and the server's end of it.
    void ConnectPair() {
        client_ = nlOpen(0, NL_RELIABLE_PACKETS);
        const NLaddress to = Loopback(PortOf(listener_));
        ASSERT_TRUE(nlConnect(client_, &to));
        server_ = AcceptWhenReady(listener_);
        ASSERT_NE(server_, NL_INVALID);
    }
    NLsocket listener_ = NL_INVALID;
    NLsocket client_ = NL_INVALID;
    NLsocket server_ = NL_INVALID;
};

TEST_F(FramingTest, EveryWriteArrivesAsOneReadOfItsSize) {
    ConnectPair();
    const std::size_t sizes[] = {1, 2, 20, 172, 1044, 4096, static_cast<std::size_t>(NL_MAX_PACKET_LENGTH)};
    for (std::size_t size : sizes) {
        const std::vector<uint8_t> sent = Pattern(size);
        ASSERT_EQ(nlWrite(client_, sent.data(), static_cast<NLint>(size)), static_cast<NLint>(size)) << size;
    }
    for (std::size_t size : sizes) {
        std::vector<uint8_t> got(NL_MAX_PACKET_LENGTH + 16);
        ASSERT_EQ(ReadWhenReady(server_, got.data(), static_cast<NLint>(got.size())), static_cast<NLint>(size));
        got.resize(size);
        EXPECT_EQ(got, Pattern(size)) << size;
    }
}

TEST_F(FramingTest, WireCarriesMarkerAndBigEndianLengthBeforeEachPacket) {
    RawPeer peer(PortOf(listener_));
    ASSERT_TRUE(peer.connected());
    server_ = AcceptWhenReady(listener_);
    ASSERT_NE(server_, NL_INVALID);
    const std::vector<uint8_t> body = Pattern(0x0102);
    ASSERT_EQ(nlWrite(server_, body.data(), 0x0102), 0x0102);
    const uint8_t three[] = {0xAA, 0x00, 0x4E};
    ASSERT_EQ(nlWrite(server_, three, 3), 3);
    std::vector<uint8_t> expected = {'N', 'L', 0x01, 0x02};
    expected.insert(expected.end(), body.begin(), body.end());
    expected.insert(expected.end(), {'N', 'L', 0x00, 0x03, 0xAA, 0x00, 0x4E});
    EXPECT_EQ(peer.Receive(expected.size()), expected);
}

TEST_F(FramingTest, PeersFramedPacketReadsWithoutItsHeader) {
    RawPeer peer(PortOf(listener_));
    server_ = AcceptWhenReady(listener_);
    ASSERT_NE(server_, NL_INVALID);
    peer.Send({'N', 'L', 0x00, 0x03, 0x07, 0x08, 0x09});
    uint8_t got[16] = {};
    ASSERT_EQ(ReadWhenReady(server_, got, sizeof got), 3);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 3), (std::vector<uint8_t>{0x07, 0x08, 0x09}));
}

TEST_F(FramingTest, FrameArrivingInPiecesIsReadWhole) {
    RawPeer peer(PortOf(listener_));
    server_ = AcceptWhenReady(listener_);
    ASSERT_NE(server_, NL_INVALID);
    const std::vector<uint8_t> frame = Frame(Pattern(300));
    uint8_t got[400];
    // The first header byte alone, then the rest of the header with part of the body: nothing
    // complete can be read yet.
    peer.Send({frame[0]});
    EXPECT_EQ(nlRead(server_, got, sizeof got), 0);
    peer.Send(std::vector<uint8_t>(frame.begin() + 1, frame.begin() + 100));
    EXPECT_EQ(nlRead(server_, got, sizeof got), 0);
    peer.Send(std::vector<uint8_t>(frame.begin() + 100, frame.end()));
    ASSERT_EQ(ReadWhenReady(server_, got, sizeof got), 300);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 300), Pattern(300));
}

TEST_F(FramingTest, PacketLongerThanTheBufferIsSkippedAndTheNextArrives) {
    RawPeer peer(PortOf(listener_));
    server_ = AcceptWhenReady(listener_);
    ASSERT_NE(server_, NL_INVALID);
    std::vector<uint8_t> bytes = Frame(Pattern(2000));
    const std::vector<uint8_t> next = Frame(Pattern(10));
    bytes.insert(bytes.end(), next.begin(), next.end());
    peer.Send(bytes);
    uint8_t got[1044];
    EXPECT_EQ(ReadWhenReady(server_, got, sizeof got), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_BUFFER_SIZE));
    ASSERT_EQ(ReadWhenReady(server_, got, sizeof got), 10);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 10), Pattern(10));
}

// Every byte in a write of its own, the header's too, each there to read before the next: nothing
// reads until the last byte is in.
TEST_F(FramingTest, FrameWrittenByteByByteIsReadWhole) {
    RawPeer peer(PortOf(listener_));
    server_ = AcceptWhenReady(listener_);
    ASSERT_NE(server_, NL_INVALID);
    const std::vector<uint8_t> frame = Frame(Pattern(200));
    uint8_t got[400];
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        peer.Send({frame[i]});
        ASSERT_TRUE(WaitReadable(server_)) << i;
        ASSERT_EQ(nlRead(server_, got, sizeof got), 0) << i;
    }
    peer.Send({frame.back()});
    ASSERT_EQ(ReadWhenReady(server_, got, sizeof got), 200);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 200), Pattern(200));
}

// An empty packet reads as 0 bytes, and each read takes at most one frame, so a run of empty
// frames never keeps a reader inside one call.
TEST_F(FramingTest, EmptyFramesReadAsZeroOneAtATime) {
    RawPeer peer(PortOf(listener_));
    server_ = AcceptWhenReady(listener_);
    ASSERT_NE(server_, NL_INVALID);
    std::vector<uint8_t> bytes = {'N', 'L', 0, 0, 'N', 'L', 0, 0};
    const std::vector<uint8_t> next = Frame(Pattern(5));
    bytes.insert(bytes.end(), next.begin(), next.end());
    peer.Send(bytes);
    ASSERT_TRUE(WaitReadable(server_));
    uint8_t got[16];
    EXPECT_EQ(nlRead(server_, got, sizeof got), 0);
    EXPECT_EQ(nlRead(server_, got, sizeof got), 0);
    ASSERT_EQ(nlRead(server_, got, sizeof got), 5);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 5), Pattern(5));
}

// A frame that does not start with 'N', 'L' (a peer speaking another framing, or bytes lost)
// leaves the stream out of step: the read fails with NL_PACKET_SYNC, every later read too, and
// the connection is shut. A good packet before it still arrives.
TEST_F(FramingTest, FrameWithoutTheMarkerPutsTheStreamOutOfStep) {
    const std::vector<uint8_t> badFrames[] = {
        {0x00, 0x03, 1, 2, 3},  // a length with no marker before it
        {'N', 'X', 0x00, 0x03, 1, 2, 3},
        {'X', 'L', 0x00, 0x03, 1, 2, 3},
        {'n', 'l', 0x00, 0x03, 1, 2, 3},
    };
    for (const std::vector<uint8_t>& bad : badFrames) {
        RawPeer peer(PortOf(listener_));
        const NLsocket server = AcceptWhenReady(listener_);
        ASSERT_NE(server, NL_INVALID);
        std::vector<uint8_t> bytes = Frame(Pattern(4));
        bytes.insert(bytes.end(), bad.begin(), bad.end());
        peer.Send(bytes);
        uint8_t got[64];
        ASSERT_EQ(ReadWhenReady(server, got, sizeof got), 4);
        EXPECT_EQ(ReadWhenReady(server, got, sizeof got), NL_INVALID) << int{bad[0]};
        EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_PACKET_SYNC));
        EXPECT_EQ(nlRead(server, got, sizeof got), NL_INVALID);
        EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_PACKET_SYNC));
        EXPECT_TRUE(peer.SeesClose());
        nlClose(server);
    }
}

// A length above any packet's cannot be a frame: the layer stops trusting the stream, shuts the
// connection and says it broke; later reads say the same and the peer sees the close.
TEST_F(FramingTest, LengthAboveTheLargestPacketBreaksTheConnection) {
    const uint32_t lengths[] = {static_cast<uint32_t>(NL_MAX_PACKET_LENGTH) + 1, 0xFFFF};
    for (uint32_t announced : lengths) {
        RawPeer peer(PortOf(listener_));
        const NLsocket server = AcceptWhenReady(listener_);
        ASSERT_NE(server, NL_INVALID);
        peer.Send(Frame(Pattern(64), announced));
        std::vector<uint8_t> got(0x10000);
        EXPECT_EQ(ReadWhenReady(server, got.data(), static_cast<NLint>(got.size())), NL_INVALID) << announced;
        EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_SOCK_DISCONNECT));
        EXPECT_EQ(nlRead(server, got.data(), static_cast<NLint>(got.size())), NL_INVALID);
        EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_SOCK_DISCONNECT));
        EXPECT_TRUE(peer.SeesClose());
        nlClose(server);
    }
}

TEST_F(FramingTest, CloseInsideAFrameIsTheEndOfTheMessages) {
    RawPeer peer(PortOf(listener_));
    server_ = AcceptWhenReady(listener_);
    ASSERT_NE(server_, NL_INVALID);
    const std::vector<uint8_t> frame = Frame(Pattern(50));
    peer.Send(std::vector<uint8_t>(frame.begin(), frame.begin() + 20));
    peer.Close();
    uint8_t got[64];
    EXPECT_EQ(ReadWhenReady(server_, got, sizeof got), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_MESSAGE_END));
}

// A reader that takes nothing: writes succeed until the waiting bytes would pass the limit; then
// a write takes nothing and gives 0, and the connection stays as it was. Once the peer reads,
// it gets every packet written, in order, and writes find room again.
TEST_F(FramingTest, PeerThatDoesNotReadBoundsTheWaitingBytesAndLosesNothing) {
    RawPeer peer(PortOf(listener_));
    server_ = AcceptWhenReady(listener_);
    ASSERT_NE(server_, NL_INVALID);
    uint32_t accepted = 0;
    std::vector<uint8_t> packet(1000);
    for (;; ++accepted) {
        std::memcpy(packet.data(), &accepted, sizeof accepted);
        const NLint written = nlWrite(server_, packet.data(), static_cast<NLint>(packet.size()));
        if (written == 0) break;
        ASSERT_EQ(written, static_cast<NLint>(packet.size()));
        ASSERT_LT(accepted, 1000000u) << "the waiting bytes are bounded";
    }
    EXPECT_EQ(nlWrite(server_, packet.data(), static_cast<NLint>(packet.size())), 0) << "still no room";

    uint32_t next = 0;
    while (next < accepted) {
        const std::vector<uint8_t> header = peer.Receive(kFrameHeaderSize);
        ASSERT_EQ(header.size(), kFrameHeaderSize) << next;
        ASSERT_EQ(FrameLength(header.data()), 1000);
        const std::vector<uint8_t> body = peer.Receive(1000);
        ASSERT_EQ(body.size(), 1000u);
        uint32_t number = 0;
        std::memcpy(&number, body.data(), sizeof number);
        ASSERT_EQ(number, next++);
        // The writer's side moves what waits on whenever the socket is touched.
        uint8_t none[4];
        nlRead(server_, none, sizeof none);
    }
    std::memcpy(packet.data(), &accepted, sizeof accepted);
    EXPECT_EQ(nlWrite(server_, packet.data(), static_cast<NLint>(packet.size())), static_cast<NLint>(packet.size()));
}

// Ending the sending side waits for the packets the kernel has not taken yet: meanwhile it gives
// 0; once they are out the peer reads every packet and then an orderly end, and the socket still
// reads what the peer sends. Writes after the end fail.
TEST_F(FramingTest, EndOfSendingComesAfterEveryWaitingPacket) {
    RawPeer peer(PortOf(listener_), 4096);
    server_ = AcceptWhenReady(listener_);
    ASSERT_NE(server_, NL_INVALID);
    const std::vector<uint8_t> packet = Pattern(1000);
    std::size_t written = 0;
    while (nlWrite(server_, packet.data(), static_cast<NLint>(packet.size())) == static_cast<NLint>(packet.size())) {
        ASSERT_LT(++written, 1000000u) << "the waiting bytes are bounded";
    }
    EXPECT_EQ(nlEndSending(server_), 0) << "packets still wait";

    int end = -1;
    std::vector<uint8_t> got;
    std::thread reader([&] { got = peer.ReceiveToEnd(&end); });
    NLint ended = 0;
    for (int i = 0; i < 5000 && ended == 0; ++i) {
        ended = nlEndSending(server_);
        if (ended == 0) usleep(1000);
    }
    reader.join();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(end, 0) << "an orderly end, not a reset";
    EXPECT_EQ(got.size(), written * (kFrameHeaderSize + packet.size()));

    peer.Send(Frame(Pattern(30)));
    uint8_t read[64];
    EXPECT_EQ(ReadWhenReady(server_, read, sizeof read), 30);
    EXPECT_EQ(nlWrite(server_, packet.data(), static_cast<NLint>(packet.size())), NL_INVALID);
}

// A frame begun and not finished within the frame time breaks the connection, whether the rest
// never comes or comes a byte at a time; a poll learns of it without new bytes.
TEST_F(FramingTest, FrameNotFinishedInTimeBreaksTheConnection) {
    nlSetFrameTimeout(200);
    const struct {
        const char* name;
        std::vector<uint8_t> start;
        bool trickle;
    } cases[] = {
        {"one header byte", {'N'}, false},
        {"a header", {'N', 'L', 0x40, 0x00}, false},
        {"a byte at a time", {'N', 'L', 0x40, 0x00}, true},
    };
    for (const auto& c : cases) {
        RawPeer peer(PortOf(listener_));
        const NLsocket server = AcceptWhenReady(listener_);
        ASSERT_NE(server, NL_INVALID);
        peer.Send(c.start);
        std::atomic<bool> done{false};
        std::thread trickle([&] {
            while (c.trickle && !done && peer.TrySend({0})) usleep(20000);
        });
        uint8_t got[0x4000];
        NLint result = 0;
        for (int i = 0; i < 3 && result == 0; ++i) result = ReadWhenReady(server, got, sizeof got);
        done = true;
        trickle.join();
        EXPECT_EQ(result, NL_INVALID) << c.name;
        EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_SOCK_DISCONNECT)) << c.name;
        EXPECT_TRUE(peer.SeesClose()) << c.name;
        nlClose(server);
    }
    nlSetFrameTimeout(10000);
}

TEST_F(FramingTest, WritesTheLayerRefuses) {
    ConnectPair();
    std::vector<uint8_t> big(NL_MAX_PACKET_LENGTH + 1);
    EXPECT_EQ(nlWrite(client_, big.data(), static_cast<NLint>(big.size())), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_PACKET_SIZE));
    EXPECT_EQ(nlWrite(client_, big.data(), -1), NL_INVALID);
    EXPECT_EQ(nlWrite(client_, nullptr, 4), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_NULL_POINTER));
    EXPECT_EQ(nlWrite(listener_, big.data(), 4), NL_INVALID);
    EXPECT_EQ(nlWrite(NL_INVALID, big.data(), 4), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_INVALID_SOCKET));
}

TEST_F(FramingTest, StreamSocketsPassBytesUnframed) {
    const NLsocket listener = Listen(NL_RELIABLE);
    RawPeer peer(PortOf(listener));
    const NLsocket server = AcceptWhenReady(listener);
    ASSERT_NE(server, NL_INVALID);
    const std::vector<uint8_t> bytes = Pattern(100);
    ASSERT_EQ(nlWrite(server, bytes.data(), 100), 100);
    EXPECT_EQ(peer.Receive(100), bytes);
    peer.Send({1, 2, 3});
    peer.Close();
    uint8_t got[8];
    std::vector<uint8_t> received;
    NLint n;
    while ((n = ReadWhenReady(server, got, sizeof got)) > 0) received.insert(received.end(), got, got + n);
    EXPECT_EQ(received, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(n, NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_MESSAGE_END));
}

}  // namespace
}  // namespace nltest
