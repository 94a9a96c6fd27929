// The packet record byte for byte, the check applied to packets read from peers, the player
// record a register packet carries, and the port a command's text names.
#include <gtest/gtest.h>

#include <string>

#include "net/net_packet.h"
#include "net/session_commands.h"

namespace {

// Offsets in the expected bytes: the four tag bytes at 0, the kind byte at 4, then little-endian
// 32-bit fields for the length at 5 (2), A at 9 (258 = 0x0102, so 0x02 then 0x01) and B at 13 (-1,
// four 0xFF bytes), with the payload from 17.
TEST(NetPacketTest, FieldsAreLittleEndianAtTheirOffsets) {
    NetPacket packet;
    packet.SetKind(kPacketText);
    packet.SetA(258);
    packet.SetB(-1);
    packet.SetPayloadText("hi", 2);
    const uint8_t expected[] = {'Z', 'Q', 'V', 'N', 3, 2, 0, 0, 0, 0x02, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'h', 'i'};
    EXPECT_EQ(std::basic_string<uint8_t>(packet.bytes, sizeof expected),
              std::basic_string<uint8_t>(expected, sizeof expected));
    // The wire size is 20 bytes plus the payload length: 20 + 2 = 22.
    EXPECT_EQ(packet.WireSize(), 22);
    // Setting a number makes the length 4 and stores it little-endian in payload bytes 17 to 20,
    // lowest byte first.
    packet.SetPayloadNumber(0x01020304);
    EXPECT_EQ(packet.Length(), 4);
    EXPECT_EQ(packet.bytes[17], 0x04);
    EXPECT_EQ(packet.bytes[20], 0x01);
    EXPECT_EQ(packet.PayloadNumber(), 0x01020304);
}

TEST(NetPacketTest, WireSizesOfEmptyRegisterAndLongestPackets) {
    NetPacket empty;
    EXPECT_EQ(empty.WireSize(), 20);
    NetPacket registration;
    EncodePlayerRecord(false, "Alice", registration.Payload());
    registration.SetLength(kPlayerRecordSize);
    // 172 - 20 means a player record is 152 bytes on the wire.
    EXPECT_EQ(registration.WireSize(), 172);
    NetPacket longest;
    const std::string text(1024, 'x');
    longest.SetPayloadText(text.c_str(), 1024);
    // The largest payload, 1024 bytes, gives 20 + 1024 = 1044, and its last byte sits at offset 17
    // + 1023.
    EXPECT_EQ(longest.WireSize(), 1044);
    EXPECT_EQ(longest.bytes[17 + 1023], 'x');
}

struct ReceivedCase {
    const char* what;
    const char* tag;
    int32_t length;
    int32_t readSize;
    bool accepted;
};

// Makes gtest name each row by its description rather than dump its raw bytes.
void PrintTo(const ReceivedCase& row, std::ostream* out) { *out << row.what; }

class AcceptReceivedTest : public ::testing::TestWithParam<ReceivedCase> {};

TEST_P(AcceptReceivedTest, TakesOnlyWellFormedPackets) {
    const ReceivedCase& c = GetParam();
    NetPacket packet;
    // Filling the payload with 'y' means a zero at payload[length] can only come from
    // AcceptReceived writing a terminator.
    std::memset(packet.Payload(), 'y', kNetPacketSize - kNetHeaderSize);
    std::memcpy(packet.bytes, c.tag, 4);
    packet.SetLength(c.length);
    EXPECT_EQ(packet.AcceptReceived(c.readSize), c.accepted) << c.what;
    if (c.accepted) {
        EXPECT_EQ(packet.Payload()[c.length], 0) << "text terminated at n";
    }
}

// The rows require at least 20 bytes read, the right tag, a length from 0 to 1024, and 20 + length
// no more than the bytes read; a length of 6 with 25 read needs 26 and is refused.
INSTANTIATE_TEST_SUITE_P(
    Packets, AcceptReceivedTest,
    ::testing::Values(ReceivedCase{"empty packet", "ZQVN", 0, 20, true},
                      ReceivedCase{"text", "ZQVN", 5, 25, true},
                      ReceivedCase{"longest", "ZQVN", 1024, 1044, true},
                      ReceivedCase{"more bytes than n needs", "ZQVN", 2, 30, true},
                      ReceivedCase{"short read", "ZQVN", 0, 19, false},
                      ReceivedCase{"nothing read", "ZQVN", 0, 0, false},
                      ReceivedCase{"failed read", "ZQVN", 0, -1, false},
                      ReceivedCase{"wrong tag", "ZQVX", 0, 20, false},
                      ReceivedCase{"n beyond the bytes read", "ZQVN", 6, 25, false},
                      ReceivedCase{"n above 1024", "ZQVN", 1025, 1044, false},
                      ReceivedCase{"n far beyond the record", "ZQVN", 100000, 1044, false},
                      ReceivedCase{"negative n", "ZQVN", -1, 1044, false}));

// A 200-character name is cut to 127 characters at offset 10, with its terminator at 137 and zeros
// after it.
TEST(PlayerRecordTest, RecordAsSentAndAsTheHostReadsIt) {
    uint8_t record[kPlayerRecordSize];
    const std::string longName(200, 'n');
    EncodePlayerRecord(false, longName.c_str(), record);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(record[i], 0xFF) << "socket and id are -1 as sent";
    EXPECT_EQ(record[8], 0);
    EXPECT_EQ(record[9], 0);
    EXPECT_EQ(record[10 + 126], 'n');
    EXPECT_EQ(record[10 + 127], 0) << "names hold 127 characters";
    for (int i = 138; i < kPlayerRecordSize; ++i) EXPECT_EQ(record[i], 0);

    EncodePlayerRecord(true, "", record);
    bool nameEmpty = false;
    char name[kPlayerNameSize];
    DecodePlayerRecord(record, &nameEmpty, name);
    EXPECT_TRUE(nameEmpty);
    EXPECT_STREQ(name, "");

    // A peer's record without a terminator still gives a terminated name.
    std::memset(record, 'z', sizeof record);
    DecodePlayerRecord(record, &nameEmpty, name);
    EXPECT_TRUE(nameEmpty);
    EXPECT_EQ(std::string(name), std::string(127, 'z'));
}

struct PortCase {
    const char* text;
    uint16_t port;
};

void PrintTo(const PortCase& row, std::ostream* out) { *out << '"' << row.text << '"'; }

class SessionPortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(SessionPortTest, TextNamesAPort) {
    EXPECT_EQ(SessionPortFromText(BasicString(GetParam().text)), GetParam().port) << GetParam().text;
}

// Texts that are empty, not numbers, or at most 0 give 26000, but "0.5" gives 0, so the test
// against 0 comes before truncation. Values past 65535 wrap, so 70000 gives 70000 - 65536 = 4464
// and 65536 gives 0. "2000.9" truncates to 2000, and "1e20" clamps to 65535.
INSTANTIATE_TEST_SUITE_P(Texts, SessionPortTest,
                         ::testing::Values(PortCase{"", 26000}, PortCase{"-5", 26000}, PortCase{"0", 26000},
                                           PortCase{"abc", 26000}, PortCase{"70000", 4464},
                                           PortCase{"0.5", 0}, PortCase{"2000.9", 2000},
                                           PortCase{"65536", 0}, PortCase{"1e20", 65535}));

}  // namespace
