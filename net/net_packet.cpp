// Packet payloads, the acceptance check for packets read from peers, and the player record.
#include "net/net_packet.h"

#include <algorithm>

void NetPacket::SetPayloadText(const char* text, int32_t length) {
    // A negative length copies nothing and an oversized one is cut, so 2000 becomes 1024.
    const int32_t n = std::clamp(length, 0, kNetMaxPayload);
    if (n > 0) std::memcpy(Payload(), text, static_cast<std::size_t>(n));
    // At n = 1024 the terminator lands at byte 1041, still inside the 1044-byte record.
    Payload()[n] = 0;
    SetLength(n);
}

bool NetPacket::AcceptReceived(int32_t readSize) {
    if (readSize < kNetWireOverhead || readSize > kNetPacketSize || !HasTag()) return false;
    const int32_t n = Length();
    // n is bounded before the sum, so n + 20 cannot overflow. With readSize 30 and n 12, the 32
    // bytes needed are not all there and the packet is refused.
    if (n < 0 || n > kNetMaxPayload || n + kNetWireOverhead > readSize) return false;
    Payload()[n] = 0;
    return true;
}

void EncodePlayerRecord(bool nameEmpty, const char* name, uint8_t out[kPlayerRecordSize]) {
    std::memset(out, 0, kPlayerRecordSize);
    std::memset(out, 0xFF, 8);  // socket -1, id -1
    out[8] = nameEmpty ? 1 : 0;
    out[9] = 0;
    // Bytes past the copied name stay zero from the first memset, so the name is always
    // terminated.
    const std::size_t length = std::min<std::size_t>(std::strlen(name), kPlayerNameSize - 1);
    std::memcpy(out + 10, name, length);
}

void DecodePlayerRecord(const uint8_t in[kPlayerRecordSize], bool* nameEmpty, char name[kPlayerNameSize]) {
    *nameEmpty = in[8] != 0;
    // Only 127 bytes are copied and byte 127 is forced to 0.
    std::memcpy(name, in + 10, kPlayerNameSize - 1);
    name[kPlayerNameSize - 1] = '\0';
}
