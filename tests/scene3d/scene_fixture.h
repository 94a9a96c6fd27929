// Fixtures of the 3D layer's tests: the 2D device opened once per process on the headless
// virtual GP2X (which also sets up the render front end), a fresh 3D context per test, a
// scratch folder for mesh and scene files, and small builders for binary mesh files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/screen/screen_surface.h"
#include "scene3d/rainbows3d.h"
#include "support/headless_device_2d.h"

namespace scene3dtest {

using testsupport::Device2D;

// A folder of its own under the system's temporary folder, removed with its files at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/scene3d_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
        path_ += "/";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Path(const std::string& name) const { return path_ + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string full = Path(name);
        FILE* f = std::fopen(full.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return full;
    }
    std::string Read(const std::string& name) const {
        std::string bytes;
        FILE* f = std::fopen(Path(name).c_str(), "rb");
        if (!f) return bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
        return bytes;
    }

private:
    std::string path_;
};

// Little-endian byte builder for binary mesh files.
class Bytes {
public:
    Bytes& U8(uint8_t v) {
        data_.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Bytes& F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return U32(u);
    }
    Bytes& F64(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        U32(static_cast<uint32_t>(u));
        return U32(static_cast<uint32_t>(u >> 32));
    }
    Bytes& Record(uint8_t x, uint8_t y, uint8_t z, uint8_t normal, uint8_t colour) {
        return U8(x).U8(y).U8(z).U8(normal).U8(colour);
    }
    const std::string& str() const { return data_; }

private:
    std::string data_;
};

constexpr uint32_t kMagic = 0x00C6B317u;

// A 3D context over the test device for each test, installed as gRainbows3D.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenGLRainbows& d = Device2D();
        ASSERT_EQ(d.initialised, 1);
        d.SetDrawArea(0, 0, 0, 0);
        context_ = new Rainbows3D(&d);
        gRainbows3D = context_;
        gBuildSlot = -1;
        gTexture3D = {-1, -1, 0};
    }
    void TearDown() override {
        gRainbows3D = nullptr;
        delete context_;
    }
    Rainbows3D& context() { return *context_; }
    OpenGLRainbows& device() { return Device2D(); }
    ObjectSlot& slot(int n) { return *context_->Slot(n); }

    Rainbows3D* context_ = nullptr;
};

}  // namespace scene3dtest
