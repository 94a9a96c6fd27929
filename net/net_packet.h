// NetPacket: the session protocol's one message, a packed 1044-byte record whose 32-bit fields
// are little-endian at unaligned offsets (tag "ZQVN", kind, payload length n, A, B, payload).
// On the wire a packet is its first n + 20 bytes. Also the 152-byte player record that a
// register packet carries. Everything here is byte-exact and independent of the host's order.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int32_t kNetPacketSize = 1044;
constexpr int32_t kNetHeaderSize = 17;
constexpr int32_t kNetMaxPayload = 1024;
// Header plus three filler bytes: a packet without payload is this long on the wire.
constexpr int32_t kNetWireOverhead = 20;
constexpr int32_t kPlayerRecordSize = 152;
constexpr int32_t kPlayerNameSize = 128;  // NUL-terminated, at most 127 characters

enum NetPacketKind : uint8_t {
    kPacketRegister = 1,
    kPacketIdAssigned = 2,
    kPacketText = 3,
    kPacketLeave = 4,
    kPacketPlayerCount = 101,
    kPacketPlayerId = 102,
    kPacketPlayerName = 103,
    kPacketHello = 104,
};

struct NetPacket {
    uint8_t bytes[kNetPacketSize];

    // An all-zero packet with its tag written.
    NetPacket() {
        std::memset(bytes, 0, sizeof bytes);
        SetTag();
    }

    void SetTag() { std::memcpy(bytes, "ZQVN", 4); }
    bool HasTag() const { return std::memcmp(bytes, "ZQVN", 4) == 0; }

    uint8_t Kind() const { return bytes[4]; }
    void SetKind(uint8_t kind) { bytes[4] = kind; }
    int32_t Length() const { return Get32(5); }
    void SetLength(int32_t n) { Put32(5, n); }
    int32_t A() const { return Get32(9); }
    void SetA(int32_t a) { Put32(9, a); }
    int32_t B() const { return Get32(13); }
    void SetB(int32_t b) { Put32(13, b); }

    uint8_t* Payload() { return bytes + kNetHeaderSize; }
    const uint8_t* Payload() const { return bytes + kNetHeaderSize; }
    // The payload as text: valid after AcceptReceived, which terminates it at n.
    const char* PayloadText() const { return reinterpret_cast<const char*>(Payload()); }
    // A number payload: one 32-bit value at payload offset 0.
    int32_t PayloadNumber() const { return Get32(kNetHeaderSize); }
    void SetPayloadNumber(int32_t value) {
        Put32(kNetHeaderSize, value);
        SetLength(4);
    }
    // Copies text (at most kNetMaxPayload bytes, no terminator) into the payload and sets n.
    void SetPayloadText(const char* text, int32_t length);

    // Bytes the packet takes on the wire: n + 20. Only meaningful when n is in range.
    int32_t WireSize() const { return Length() + kNetWireOverhead; }

    // Whether the first `readSize` bytes, as read from a peer, are a packet to take: at least
    // 20 bytes, the tag, 0 <= n <= 1024 and n + 20 bytes present. A packet taken gets a 0
    // byte at payload offset n, so its text is terminated.
    bool AcceptReceived(int32_t readSize);

    int32_t Get32(int offset) const {
        const uint32_t v = uint32_t{bytes[offset]} | (uint32_t{bytes[offset + 1]} << 8) |
                           (uint32_t{bytes[offset + 2]} << 16) | (uint32_t{bytes[offset + 3]} << 24);
        return static_cast<int32_t>(v);
    }
    void Put32(int offset, int32_t value) {
        const uint32_t v = static_cast<uint32_t>(value);
        bytes[offset] = static_cast<uint8_t>(v);
        bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
        bytes[offset + 2] = static_cast<uint8_t>(v >> 16);
        bytes[offset + 3] = static_cast<uint8_t>(v >> 24);
    }
};
static_assert(sizeof(NetPacket) == kNetPacketSize, "NetPacket is the packed 1044-byte record");

// The player record as a register packet carries it: socket -1, id -1, the name-empty flag,
// host flag 0, the name (cut to 127 characters), zero padding and a zero queue field.
void EncodePlayerRecord(bool nameEmpty, const char* name, uint8_t out[kPlayerRecordSize]);
// What the host takes from a received record: the name-empty flag and the name, terminated
// within 127 characters whatever the peer sent.
void DecodePlayerRecord(const uint8_t in[kPlayerRecordSize], bool* nameEmpty, char name[kPlayerNameSize]);
