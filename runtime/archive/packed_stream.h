// The member coder of the packed archive: a 4-byte little-endian unpacked length followed by
// an LZO1X stream (liblzo2), and the ring-buffer coder, which the archive reader never
// selects and which is built only as far as reading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class PackedStream {
public:
    static constexpr int kModeLzo1x = 1;
    static constexpr std::size_t kWindowSize = 2048;
    // Members claiming more than this unpack to nothing: the device has 64 MB of memory.
    static constexpr uint32_t kMaxUnpackedLength = 64u << 20;

    // 1 = LZO1X; any other value selects the ring-buffer coder.
    int32_t mode = kModeLzo1x;

    // Drops the output and rewinds the window position; the window's bytes stay.
    void Reset();
    // Appends one byte to the output and to the window ring; false (the byte dropped) when the
    // output cannot grow.
    bool PutByte(uint8_t byte);
    // Unpacks `size` packed bytes into the output. Returns the unpacked length, 0 on failure;
    // Complete() tells an empty member from a damaged one.
    int Unpack(const uint8_t* packed, std::size_t size);
    // Packs `count` bytes (LZO1X-1 behind the length header). Returns the packed length; the
    // ring-buffer coder has no packer and gives 0.
    int Pack(const uint8_t* bytes, std::size_t count);

    // True when the last Unpack decoded a whole, undamaged member of exactly its stated length.
    bool Complete() const { return complete_; }
    const uint8_t* Output() const { return output_.get(); }
    int32_t Length() const { return static_cast<int32_t>(length_); }
    uint16_t WindowPos() const { return windowPos_; }

private:
    bool UnpackLzo1x(const uint8_t* packed, std::size_t size);
    bool UnpackRingBufferCoded(const uint8_t* packed, std::size_t size);
    // Room for `bytes` bytes of output, keeping what is there; false when memory runs out.
    bool Reserve(std::size_t bytes);

    // Not zeroed when allocated: only the bytes the decompressor writes are touched.
    std::unique_ptr<uint8_t[]> output_;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
    std::array<uint8_t, kWindowSize> window_{};
    uint16_t windowPos_ = 0;
    bool complete_ = false;
};

// Initialises liblzo2 once for the whole process; false when the library refuses.
bool LzoReady();
