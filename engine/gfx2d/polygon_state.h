// The 2D polygon state shared by the 2D device and the 3D layer: the sprite slot used as the
// texture of the following polygons, frame quads and 3D objects (-1 none), and the vertex list
// of the polygon being built (x, y, u, v, red, green, blue, alpha as floats, the layout the
// render front end's FxDrawArrays reads with texture coordinates and colours).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/array/grow_array.h"

struct PolygonVertex {
    float x, y, u, v, red, green, blue, alpha;
};

extern int32_t gPolygonTexture;
extern GrowArray<PolygonVertex> gPolygonVertices;
