// Stand-in for the 3D context's globals (see scene3d_standin.h).
#include "engine/shell/scene3d_standin.h"

#include "runtime/lib/integer_convert.h"

Rainbows3D* gRainbows3D = nullptr;
Texture3D gTexture3D = {-1, -1, 0};

void StoreTextureOption3D(double option) { gTexture3D.option = ToInt32(option); }
