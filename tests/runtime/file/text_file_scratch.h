// Helpers for the INI and line-file tests: a private scratch directory addressed by absolute
// paths (the working directory is left alone), whole-file reads and writes, and a one-member
// packed archive built with the real member coder.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/archive/packed_stream.h"

class TextFileScratch {
public:
    TextFileScratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorbel-text-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    }
    ~TextFileScratch() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    TextFileScratch(const TextFileScratch&) = delete;
    TextFileScratch& operator=(const TextFileScratch&) = delete;

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string Read(const std::string& name) const { return ReadPath(Path(name)); }

    static std::string ReadPath(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

    // An archive holding one member: its packed record at offset 0, the directory after it,
    // then the "sbX" trailer with the directory's offset.
    std::string WriteArchive(const std::string& archiveName, const std::string& memberName,
                             const std::string& contents) const {
        PackedStream stream;
        stream.Pack(reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
        const std::string record(reinterpret_cast<const char*>(stream.Output()), static_cast<size_t>(stream.Length()));
        std::string bytes = record;
        const uint32_t directoryOffset = static_cast<uint32_t>(bytes.size());
        bytes += static_cast<char>(memberName.size());
        bytes += memberName;
        AppendLe32(bytes, 0);
        AppendLe32(bytes, static_cast<uint32_t>(record.size()));
        bytes += '\0';
        bytes += "sbX";
        AppendLe32(bytes, directoryOffset);
        return Write(archiveName, bytes);
    }

private:
    static void AppendLe32(std::string& bytes, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    std::string dir_;
};
