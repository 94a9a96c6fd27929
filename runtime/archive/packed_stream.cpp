// PackedStream: LZO1X members through liblzo2 (lzo1x_decompress_safe, lzo1x_1_compress) and
// the flag coder's reader. Every length comes from outside input and is checked before use.
#include "runtime/archive/packed_stream.h"

#include <lzo/lzo1x.h>

namespace {

uint32_t ReadUInt32LE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void WriteUInt32LE(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr std::size_t kHeaderSize = 4;

}  // namespace

bool LzoReady() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

void PackedStream::Reset() {
    output_.clear();
    output_.shrink_to_fit();
    windowPos_ = 0;
}

void PackedStream::PutByte(uint8_t byte) {
    // The output grows in steps of 1024 bytes, with a few bytes to spare.
    if (output_.size() % 1024 == 0) output_.reserve(output_.size() + 1032);
    output_.push_back(byte);
    window_[windowPos_] = byte;
    windowPos_ = static_cast<uint16_t>((windowPos_ + 1) % kWindowSize);
}

int PackedStream::Unpack(const uint8_t* packed, std::size_t size) {
    Reset();
    complete_ = mode == kModeLzo1x ? UnpackLzo1x(packed, size) : UnpackFlagCoded(packed, size);
    return complete_ ? Length() : 0;
}

bool PackedStream::UnpackLzo1x(const uint8_t* packed, std::size_t size) {
    if (!LzoReady() || size < kHeaderSize) return false;
    const uint32_t declared = ReadUInt32LE(packed);
    if (declared > kMaxUnpackedLength) return false;
    output_.resize(declared);
    uint8_t spare = 0;  // lzo wants a writable pointer even for an empty member
    lzo_uint produced = declared;
    const int status = lzo1x_decompress_safe(packed + kHeaderSize, size - kHeaderSize,
                                             declared ? output_.data() : &spare, &produced, nullptr);
    // What the decompressor produced before it stopped stays in the output.
    output_.resize(produced <= declared ? produced : 0);
    return status == LZO_E_OK && produced == declared;
}

bool PackedStream::UnpackFlagCoded(const uint8_t* packed, std::size_t size) {
    std::size_t in = 0;
    while (in < size) {
        const uint8_t flags = packed[in++];
        for (int bit = 7; bit >= 0; --bit) {
            if (!(flags >> bit & 1)) {
                if (in >= size) return false;
                PutByte(packed[in++]);
                continue;
            }
            if (in + 2 > size) return false;
            const uint8_t d = packed[in];
            const uint8_t e = packed[in + 1];
            in += 2;
            if (d == 0) return true;
            const unsigned distance = (d >> 4) * 128u + e;
            for (int n = (d & 15) + 2; n > 0; --n) {
                PutByte(window_[(windowPos_ - distance) & (kWindowSize - 1)]);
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
    output_.resize(kHeaderSize + count + count / 16 + 64 + 3);
    static lzo_align_t workMemory[(LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)];
    lzo_uint packedSize = output_.size() - kHeaderSize;
    uint8_t empty = 0;
    if (lzo1x_1_compress(count ? bytes : &empty, count, output_.data() + kHeaderSize, &packedSize,
                         workMemory) != LZO_E_OK) {
        output_.clear();
        return 0;
    }
    WriteUInt32LE(output_.data(), static_cast<uint32_t>(count));
    output_.resize(kHeaderSize + packedSize);
    return Length();
}
