// PackedStream: LZO1X members through liblzo2 (lzo1x_decompress_safe, lzo1x_1_compress) and
// the ring-buffer coder's reader. Every length comes from outside input and is checked before use.
#include "runtime/archive/packed_stream.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

uint32_t ReadUInt32LE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void WriteUInt32LE(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr std::size_t kHeaderSize = 4;
// An LZO1X stream's byte stands for at most 255 bytes of output (a zero byte in a length adds 255).
constexpr std::size_t kLzoBestRatio = 256;

}  // namespace

bool LzoReady() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

void PackedStream::Reset() {
    output_.reset();
    length_ = 0;
    capacity_ = 0;
    windowPos_ = 0;
}

bool PackedStream::Reserve(std::size_t bytes) {
    if (bytes <= capacity_) return true;
    std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[bytes]);
    if (!larger) return false;
    if (length_ != 0) std::memcpy(larger.get(), output_.get(), length_);
    output_ = std::move(larger);
    capacity_ = bytes;
    return true;
}

bool PackedStream::PutByte(uint8_t byte) {
    // Doubling keeps a long output linear in time.
    if (length_ == capacity_ && !Reserve(std::max<std::size_t>(1032, 2 * capacity_))) return false;
    output_[length_++] = byte;
    window_[windowPos_] = byte;
    windowPos_ = static_cast<uint16_t>((windowPos_ + 1) % kWindowSize);
    return true;
}

int PackedStream::Unpack(const uint8_t* packed, std::size_t size) {
    Reset();
    complete_ = mode == kModeLzo1x ? UnpackLzo1x(packed, size) : UnpackRingBufferCoded(packed, size);
    return complete_ ? Length() : 0;
}

bool PackedStream::UnpackLzo1x(const uint8_t* packed, std::size_t size) {
    if (!LzoReady() || size < kHeaderSize) return false;
    const uint32_t declared = ReadUInt32LE(packed);
    if (declared > kMaxUnpackedLength) return false;
    // First only the room the packed bytes can fill at LZO1X's best ratio, so that a member that
    // claims much and holds little costs little; the declared room when that was too small.
    const std::size_t data = size - kHeaderSize;
    std::size_t room = data >= declared / kLzoBestRatio ? declared
                                                         : std::min<std::size_t>(declared, data * kLzoBestRatio + 4096);
    for (;;) {
        if (!Reserve(room)) return false;
        uint8_t spare = 0;  // lzo wants a writable pointer even for an empty member
        lzo_uint produced = room;
        const int status = lzo1x_decompress_safe(packed + kHeaderSize, data, room ? output_.get() : &spare,
                                                 &produced, nullptr);
        if (status == LZO_E_OUTPUT_OVERRUN && room < declared) {
            room = declared;
            continue;
        }
        // What the decompressor produced before it stopped stays in the output.
        length_ = produced <= room ? produced : 0;
        return status == LZO_E_OK && produced == declared;
    }
}

bool PackedStream::UnpackRingBufferCoded(const uint8_t* packed, std::size_t size) {
    std::size_t in = 0;
    while (in < size) {
        const uint8_t flags = packed[in++];
        for (int bit = 7; bit >= 0; --bit) {
            if (!(flags >> bit & 1)) {
                if (in >= size || !PutByte(packed[in])) return false;
                ++in;
                continue;
            }
            if (in + 2 > size) return false;
            const uint8_t d = packed[in];
            const uint8_t e = packed[in + 1];
            in += 2;
            if (d == 0) return true;
            const unsigned distance = (d >> 4) * 128u + e;
            for (int n = (d & 15) + 2; n > 0; --n) {
                if (!PutByte(window_[(windowPos_ - distance) & (kWindowSize - 1)])) return false;
            }
        }
    }
    return false;  // the input ran out before the end marker
}

int PackedStream::Pack(const uint8_t* bytes, std::size_t count) {
    Reset();
    complete_ = false;
    if (mode != kModeLzo1x || !LzoReady() || count > kMaxUnpackedLength) return 0;
    // LZO's own worst case for data that does not compress, behind the header.
    if (!Reserve(kHeaderSize + count + count / 16 + 64 + 3)) return 0;
    static lzo_align_t workMemory[(LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)];
    lzo_uint packedSize = capacity_ - kHeaderSize;
    uint8_t empty = 0;
    if (lzo1x_1_compress(count ? bytes : &empty, count, output_.get() + kHeaderSize, &packedSize,
                         workMemory) != LZO_E_OK) {
        return 0;
    }
    WriteUInt32LE(output_.get(), static_cast<uint32_t>(count));
    length_ = kHeaderSize + packedSize;
    return Length();
}
