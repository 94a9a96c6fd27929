// The member coder: LZO1X members through liblzo2 and the ring-buffer coder's reader.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "runtime/archive/packed_stream.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Reads back exactly Length() bytes from Output(), so a stream that stopped early yields only the
// bytes it produced.
std::string Output(const PackedStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Output()), static_cast<std::size_t>(stream.Length()));
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// The samples cover the edges of the coder: an empty member, a single byte, 200 repetitive CRLF
// lines that compress well, 100000 random bytes that barely compress, and 1 << 20 = 1048576 zero
// bytes in one long run.
std::vector<std::string> SampleContents() {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "level " + std::to_string(i % 9) + " block push\r\n";
    return {"", "x", text, RandomBytes(100000, 7), std::string(1 << 20, '\0')};
}

TEST(PackedStream, UnpacksMembersCompressedByLiblzo2) {
    for (const std::string& content : SampleContents()) {
        const std::vector<uint8_t> record = Bytes(LzoMemberRecord(content));
        PackedStream stream;
        // For a good record, Unpack answers the unpacked length, which equals the content's size;
        // for the empty content that is 0.
        EXPECT_EQ(stream.Unpack(record.data(), record.size()), static_cast<int>(content.size()));
        EXPECT_TRUE(stream.Complete());
        EXPECT_EQ(Output(stream), content);
    }
}

TEST(PackedStream, PackRoundTripsAndMatchesTheRecordLayout) {
    for (const std::string& content : SampleContents()) {
        PackedStream packer;
        const int packedLength = packer.Pack(reinterpret_cast<const uint8_t*>(content.data()), content.size());
        // Every record starts with a 4-byte length header before the LZO1X data, so even empty
        // content must pack to more than 4 bytes.
        ASSERT_GT(packedLength, 4);
        const std::string packed = Output(packer);
        EXPECT_EQ(packed, LzoMemberRecord(content));  // the same compressor, the same bytes
        PackedStream unpacker;
        EXPECT_EQ(unpacker.Unpack(packer.Output(), static_cast<std::size_t>(packer.Length())),
                  static_cast<int>(content.size()));
        EXPECT_EQ(Output(unpacker), content);
    }
    // In mode 0, the ring-buffer coder, Pack is expected to answer 0; this coder is only read in
    // these tests.
    PackedStream ringCoder;
    ringCoder.mode = 0;
    EXPECT_EQ(ringCoder.Pack(reinterpret_cast<const uint8_t*>("abc"), 3), 0);
}

// A damaged member unpacks to nothing usable: Unpack answers 0 and Complete() is false.
TEST(PackedStream, DamagedLzoMembersFail) {
    const std::string content = RandomBytes(5000, 3) + std::string(5000, 'a');
    const std::string good = LzoMemberRecord(content);
    // Replaces only the 4-byte length header and keeps the LZO1X data, so the declared length and
    // the data disagree.
    auto withLength = [&](uint32_t n) { return Int32Bytes(static_cast<int32_t>(n)) + good.substr(4); };
    struct Case {
        const char* label;
        std::string record;
    };
    // The cases cover cut data, bytes after the end marker, and declared lengths off by one either
    // way. They also cover lengths at and past kMaxUnpackedLength and at 0xFFFFFFFF, a body that
    // is only the end marker, and records of 4, 3 and 0 bytes.
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() / 2)},
        {"end marker cut", good.substr(0, good.size() - 1)},
        {"trailing bytes", good + "zz"},
        {"declares more", withLength(static_cast<uint32_t>(content.size() + 1))},
        {"declares less", withLength(static_cast<uint32_t>(content.size() - 1))},
        {"declares the most", withLength(PackedStream::kMaxUnpackedLength)},
        {"declares the most, holds nothing",
         Int32Bytes(static_cast<int32_t>(PackedStream::kMaxUnpackedLength)) + std::string("\x11\0\0", 3)},
        {"declares too much", withLength(PackedStream::kMaxUnpackedLength + 1)},
        {"declares 4 GB", withLength(0xFFFFFFFFu)},
        {"header only", good.substr(0, 4)},
        {"shorter than its header", good.substr(0, 3)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> record = Bytes(c.record);
        PackedStream stream;
        EXPECT_EQ(stream.Unpack(record.data(), record.size()), 0) << c.label;
        EXPECT_FALSE(stream.Complete()) << c.label;
        // Whatever was decoded before the failure stays within the 10000 real bytes, so a huge
        // declared length never shows up as output length.
        EXPECT_LE(static_cast<std::size_t>(stream.Length()), content.size()) << c.label;
    }
}

TEST(PackedStream, CutMemberKeepsTheBytesProducedBeforeTheCut) {
    const std::string content = RandomBytes(3000, 11);
    // Keeps 1500 bytes of the record for 3000 random bytes, so decoding runs out of input partway
    // through.
    const std::vector<uint8_t> record = Bytes(LzoMemberRecord(content).substr(0, 1500));
    PackedStream stream;
    EXPECT_EQ(stream.Unpack(record.data(), record.size()), 0);
    // However many bytes came out before the cut, they must be a prefix of the true content.
    EXPECT_EQ(Output(stream), content.substr(0, static_cast<std::size_t>(stream.Length())));
}

TEST(PackedStream, PutByteWrapsTheWindow) {
    PackedStream stream;
    stream.Reset();
    // Byte i holds i mod 256. After 2049 bytes the window position has wrapped round to 1, while
    // Length keeps counting. Output()[2048] is 2048 mod 256 = 0, which shows that every byte stays
    // readable past the wrap.
    for (int i = 0; i < 2049; ++i) stream.PutByte(static_cast<uint8_t>(i));
    EXPECT_EQ(stream.WindowPos(), 1);
    EXPECT_EQ(stream.Length(), 2049);
    EXPECT_EQ(stream.Output()[2048], 0);
    EXPECT_EQ(stream.Output()[255], 255);
    stream.Reset();
    EXPECT_EQ(stream.Length(), 0);
    EXPECT_EQ(stream.WindowPos(), 0);
}

// One ring-coder case holds the packed bytes, whether the end marker is reached, and the output
// expected either way.
struct RingCoderCase {
    const char* label;
    std::string packed;
    bool complete;
    std::string output;
};

// Items: a flag byte, most significant bit first; 0 = literal, 1 = reference (d, e) copying
// (d & 15) + 2 bytes from distance (d >> 4) * 128 + e; d = 0 ends the data.
TEST(PackedStream, RingBufferCoderReadsLiteralsAndReferences) {
    // First case traced: flag 0x18 is 00011000, so three literals give abc. Then reference (3, 3)
    // copies 3 + 2 = 5 bytes from 3 back, giving abcabcab, and (0, 0) ends the data. In the
    // overlapping run, (0x0F, 0x01) copies 17 bytes from distance 1, each the byte just written,
    // so one z becomes 18. The far-distance case reaches 128 back, before the start, and expects
    // zeros.
    const RingCoderCase cases[] = {
        {"literals then end", std::string("\x18" "abc" "\x03\x03" "\x00\x00", 8), true, "abcabcab"},
        {"overlapping run", std::string("\x60" "z" "\x0F\x01" "\x00\x00", 6), true, std::string(18, 'z')},
        {"second block", std::string("\x00" "abcdefgh" "\x80" "\x00\x00", 12), true, "abcdefgh"},
        {"far distance", std::string("\x30" "ab" "\x10\x00" "\x00\x00", 7), true, std::string("ab\0\0", 4)},
        {"no end marker", std::string("\x00" "abcdefgh", 9), false, "abcdefgh"},
        {"cut reference", std::string("\x40" "a" "\x03", 3), false, "a"},
        {"cut literal", std::string("\x00" "ab", 3), false, "ab"},
        {"empty", "", false, ""},
    };
    for (const RingCoderCase& c : cases) {
        const std::vector<uint8_t> packed = Bytes(c.packed);
        PackedStream stream;
        stream.mode = 0;
        const int length = stream.Unpack(packed.data(), packed.size());
        EXPECT_EQ(stream.Complete(), c.complete) << c.label;
        // An unfinished stream answers 0 but still exposes the bytes it produced, as the output
        // check shows for the cut cases.
        EXPECT_EQ(length, c.complete ? static_cast<int>(c.output.size()) : 0) << c.label;
        EXPECT_EQ(Output(stream), c.output) << c.label;
    }
}

// Random input never makes either coder read or write outside its buffers.
TEST(PackedStream, RandomInputIsHandledSafely) {
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        // Up to 299 random bytes, so many inputs are shorter than a header, or than a flag and its
        // items.
        std::vector<uint8_t> packed(random() % 300);
        for (uint8_t& b : packed) b = static_cast<uint8_t>(random());
        // Zeroing the two high bytes of the little-endian length header caps the declared length
        // at 65535.
        if (packed.size() >= 4 && round % 2 == 0) packed[2] = packed[3] = 0;  // plausible lengths
        PackedStream stream;
        // One round in three (1000 of the 3000) uses the ring-buffer coder; the rest use LZO1X.
        stream.mode = round % 3 == 0 ? 0 : PackedStream::kModeLzo1x;
        const int length = stream.Unpack(packed.data(), packed.size());
        // The answer must agree with Complete(): the full length when finished, 0 otherwise.
        EXPECT_EQ(length, stream.Complete() ? stream.Length() : 0);
    }
}

}  // namespace
