// Stand-in for the 3D context until the 3D scene engine lands: the start-up creates one
// Rainbows3D over the 2D device (never released), the frame step clears its frame flag and
// resets the 3D texture option. The 3D scene engine replaces this file with the real context.
#pragma once

#include <cstdint>

class OpenGLRainbows;

class Rainbows3D {
public:
    explicit Rainbows3D(OpenGLRainbows* device) : device_(device) {}
    void SetFrameFlag(int32_t flag) { frameFlag_ = flag; }
    int32_t frameFlag() const { return frameFlag_; }

private:
    [[maybe_unused]] OpenGLRainbows* device_;  // the 2D device the 3D layer draws with
    int32_t frameFlag_ = 0;
};

extern Rainbows3D* gRainbows3D;

// The 3D commands' texture a, texture b and texture option; -1, -1, 0 at static initialisation.
struct Texture3D {
    int32_t textureA;
    int32_t textureB;
    int32_t option;
};
extern Texture3D gTexture3D;

// Stores the 3D texture option (the frame step resets it to 0 every frame).
void StoreTextureOption3D(double option);
