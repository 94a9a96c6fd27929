// Writes small PCM WAV files for the sound tests: a square-wave tone in the mixer's own format
// (44100 Hz, 16-bit, stereo), and a damaged file that only starts like one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// A tone of frames stereo frames, alternating +amplitude and -amplitude every 50 frames.
inline bool WriteToneWav(const std::string& path, uint32_t frames, int16_t amplitude = 8000) {
    const uint32_t dataBytes = frames * 4;
    std::vector<uint8_t> out;
    for (char c : std::string("RIFF")) out.push_back(static_cast<uint8_t>(c));
    PutLe(out, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);          // PCM
    PutLe(out, 2, 2);          // channels
    PutLe(out, 44100, 4);      // rate
    PutLe(out, 44100 * 4, 4);  // bytes a second
    PutLe(out, 4, 2);          // bytes a frame
    PutLe(out, 16, 2);         // bits
    for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
    PutLe(out, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t v = (i / 50) % 2 ? amplitude : static_cast<int16_t>(-amplitude);
        PutLe(out, static_cast<uint16_t>(v), 2);
        PutLe(out, static_cast<uint16_t>(v), 2);
    }
    return WriteBytes(path, out);
}

// "RIFF" and a size, then nothing a decoder can use.
inline bool WriteBrokenWav(const std::string& path) {
    return WriteBytes(path, {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'j', 'u', 'n', 'k'});
}
