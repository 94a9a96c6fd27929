// The geometry processor's back half: batches per primitive mode, clipping in homogeneous clip
// space against the six planes of the view volume, the divide by w with the viewport mapping to
// 28.4 pixels, and the orientation test that culls triangles and hands them over
// counter-clockwise. The batch buffers are fixed; a primitive that would overflow them is
// dropped (batches of this system hold one triangle, far below the limits).
#include "render/geometry_processor.h"

#include <algorithm>

#include "raster/fixed_reciprocal.h"

namespace {

constexpr int kTriangleBatchLimit = 95;  // processed once the count exceeds these
constexpr int kLineBatchLimit = 63;
constexpr int kPointBatchLimit = 31;
constexpr int kPlaneCount = 6;
// A triangle clipped by six planes, with duplicates where vertices lie on a plane, plus the
// closing copy of the first vertex.
constexpr int kPolygonCapacity = 16;

// Signed distance to plane 0..5 (w - x, w + x, w - y, w + y, w - z, w + z); inside when >= 0.
int32_t PlaneDistance(const RasterVertex& v, int plane) {
    const int32_t c = plane < 2 ? v.x : (plane < 4 ? v.y : v.z);
    return (plane & 1) ? WrapAdd(v.w, c) : WrapSub(v.w, c);
}

uint32_t OutCode(const RasterVertex& v) {
    uint32_t code = 0;
    for (int plane = 0; plane < kPlaneCount; ++plane) {
        if (PlaneDistance(v, plane) < 0) code |= 1u << plane;
    }
    return code;
}

// The 8.24 part da / (da - db) of the edge from the vertex at distance da.
Fixed8_24 EdgeParameter(int32_t da, int32_t db) {
    return Low32(Mul64(da, FixedReciprocal(WrapSub(da, db))) >> 8);
}

int32_t Lerp(Fixed8_24 t, int32_t a, int32_t b) {
    return WrapAdd(a, Low32(Mul64(t, WrapSub(b, a)) >> 24));
}

}  // namespace

int32_t GeometryProcessor::VaryingCount() {
    return std::clamp<int32_t>(rasterizer->GetVaryingCount(), 0, 8);
}

int GeometryProcessor::AddIndex(VertexIndex k) {
    indices[indexCount++] = k;
    const int32_t c = indexCount;
    if (primitiveMode == kTriangles && c > kTriangleBatchLimit) {
        ProcessTriangles();
    } else if (primitiveMode == kLines && c > kLineBatchLimit) {
        ProcessLines();
    } else if (primitiveMode == kPoints && c > kPointBatchLimit) {
        ProcessPoints();
    } else {
        return 0;
    }
    return 1;
}

void GeometryProcessor::Flush() {
    switch (primitiveMode) {
        case kTriangles: ProcessTriangles(); break;
        case kLines: ProcessLines(); break;
        case kPoints: ProcessPoints(); break;
        default: break;
    }
}

bool GeometryProcessor::InterpolateVertex(Fixed8_24 t, const RasterVertex& a, const RasterVertex& b) {
    if (vertexCount >= kBatchCapacity) return false;
    RasterVertex& out = vertices[vertexCount++];
    out.x = Lerp(t, a.x, b.x);
    out.y = Lerp(t, a.y, b.y);
    out.z = Lerp(t, a.z, b.z);
    out.w = Lerp(t, a.w, b.w);
    const int32_t n = VaryingCount();
    for (int i = 0; i < n; ++i) out.varyings[i] = Lerp(t, a.varyings[i], b.varyings[i]);
    return true;
}

void GeometryProcessor::ClipTriangles() {
    if (vertexCount == 0) return;
    uint32_t anyOut = 0;
    for (int i = 0; i < vertexCount; ++i) anyOut |= OutCode(vertices[i]);
    if (anyOut == 0) return;

    const int32_t end = indexCount;
    for (int32_t p = 0; p + 3 <= end; p += 3) {
        VertexIndex polygon[2][kPolygonCapacity];
        int size = 3;
        int current = 0;
        for (int i = 0; i < 3; ++i) {
            polygon[0][i] = indices[p + i];
            indices[p + i] = -1;
        }
        if (polygon[0][0] < 0 || polygon[0][1] < 0 || polygon[0][2] < 0) continue;

        bool dropped = false;
        for (int plane = 0; plane < kPlaneCount && !dropped; ++plane) {
            if (!(anyOut & (1u << plane))) continue;
            const VertexIndex* in = polygon[current];
            VertexIndex* out = polygon[current ^ 1];
            int outSize = 0;
            for (int i = 0; i < size && !dropped; ++i) {
                const VertexIndex prev = in[i];
                const VertexIndex cur = in[(i + 1) % size];
                const int32_t dPrev = PlaneDistance(vertices[prev], plane);
                const int32_t dCur = PlaneDistance(vertices[cur], plane);
                if (dPrev >= 0) {
                    if (outSize == kPolygonCapacity - 1) { dropped = true; break; }
                    out[outSize++] = prev;
                }
                if ((dPrev > 0) != (dCur > 0)) {
                    // Always from the outside end, so a shared edge gives the same new vertex.
                    const bool made = dCur < 0
                        ? InterpolateVertex(EdgeParameter(dCur, dPrev), vertices[cur], vertices[prev])
                        : InterpolateVertex(EdgeParameter(dPrev, dCur), vertices[prev], vertices[cur]);
                    if (!made || outSize == kPolygonCapacity - 1) { dropped = true; break; }
                    out[outSize++] = vertexCount - 1;
                }
            }
            if (dropped || outSize < 3) {
                dropped = true;
                break;
            }
            size = outSize;
            current ^= 1;
        }
        if (dropped) continue;

        const VertexIndex* poly = polygon[current];
        if (indexCount + 3 * (size - 3) > kBatchCapacity) continue;  // no room: stays dropped
        for (int i = 0; i < 3; ++i) indices[p + i] = poly[i];
        for (int j = 3; j < size; ++j) {
            indices[indexCount++] = poly[0];
            indices[indexCount++] = poly[j - 1];
            indices[indexCount++] = poly[j];
        }
    }
}

void GeometryProcessor::ClipLines() {
    if (vertexCount == 0) return;
    uint32_t codes[kBatchCapacity];
    uint32_t anyOut = 0;
    for (int i = 0; i < vertexCount; ++i) anyOut |= codes[i] = OutCode(vertices[i]);
    if (anyOut == 0) return;

    for (int32_t p = 0; p + 1 < indexCount; p += 2) {
        const VertexIndex a = indices[p];
        const VertexIndex b = indices[p + 1];
        indices[p] = indices[p + 1] = -1;
        if (a < 0 || b < 0) continue;
        Fixed8_24 ta = 0, tb = 0;
        bool kept = true;
        for (int plane = 0; plane < kPlaneCount && kept; ++plane) {
            if (!(anyOut & (1u << plane))) continue;
            const int32_t da = PlaneDistance(vertices[a], plane);
            const int32_t db = PlaneDistance(vertices[b], plane);
            if (da < 0 && db < 0) { kept = false; break; }
            if (da < 0) ta = std::max(ta, EdgeParameter(da, db));
            if (db < 0) tb = std::max(tb, EdgeParameter(db, da));
            if (static_cast<int64_t>(ta) + tb >= 0x1000000) kept = false;
        }
        if (!kept) continue;
        VertexIndex newA = a, newB = b;
        if (codes[a] != 0) {
            if (!InterpolateVertex(ta, vertices[a], vertices[b])) continue;
            newA = vertexCount - 1;
        }
        if (codes[b] != 0) {
            if (!InterpolateVertex(tb, vertices[b], vertices[a])) continue;
            newB = vertexCount - 1;
        }
        indices[p] = newA;
        indices[p + 1] = newB;
    }
}

void GeometryProcessor::ComputeClipCodes() {
    uint32_t codes[kBatchCapacity];
    uint32_t anyOut = 0;
    for (int i = 0; i < vertexCount; ++i) anyOut |= codes[i] = OutCode(vertices[i]);
    if (anyOut == 0) return;
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] >= 0 && codes[indices[i]] != 0) indices[i] = -1;
    }
}

void GeometryProcessor::ProjectVertices() {
    bool done[kBatchCapacity];
    std::fill(done, done + vertexCount, false);
    for (int i = 0; i < indexCount; ++i) {
        const VertexIndex k = indices[i];
        if (k < 0 || done[k]) continue;
        done[k] = true;
        RasterVertex& v = vertices[k];
        const Fixed16_16 r = FixedReciprocal(v.w);  // 0x7FFFFFFF for w = 0
        const Fixed16_16 x = FixedMul(v.x, r);
        const Fixed16_16 y = FixedMul(v.y, r);
        const Fixed16_16 z = FixedMul(v.z, r);
        v.x = WrapAdd(viewportCentreX, WrapMul(x, viewportHalfWidth)) >> 12;
        v.y = WrapSub(viewportCentreY, WrapMul(y, viewportHalfHeight)) >> 12;
        // A vertex on the near plane can land just below 0 by rounding; clamped, it stays near
        // instead of wrapping to the farthest depth.
        v.z = std::max(WrapAdd(depthCentre, FixedMul(z, depthHalf)), 0);
    }
}

void GeometryProcessor::ProcessTriangles() {
    ClipTriangles();
    ProjectVertices();
    for (int32_t p = 0; p + 3 <= indexCount; p += 3) {
        if (indices[p] < 0) continue;
        const RasterVertex& a = vertices[indices[p]];
        const RasterVertex& b = vertices[indices[p + 1]];
        const RasterVertex& c = vertices[indices[p + 2]];
        const int32_t cross = WrapSub(WrapMul(WrapSub(c.y, b.y), WrapSub(a.x, b.x)),
                                      WrapMul(WrapSub(a.y, b.y), WrapSub(c.x, b.x)));
        if (cross > 0) {
            if (cullMode != kCullCounterClockwise) rasterizer->DrawTriangle(&a, &b, &c);
        } else if (cullMode != kCullClockwise) {
            rasterizer->DrawTriangle(&c, &b, &a);
        }
    }
    vertexCount = 0;
    indexCount = 0;
}

void GeometryProcessor::ProcessLines() {
    ClipLines();
    ProjectVertices();
    for (int32_t p = 0; p + 2 <= indexCount; p += 2) {
        if (indices[p] < 0) continue;
        rasterizer->DrawLine(&vertices[indices[p]], &vertices[indices[p + 1]]);
    }
    vertexCount = 0;
    indexCount = 0;
}

void GeometryProcessor::ProcessPoints() {
    ComputeClipCodes();
    ProjectVertices();
    for (int32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= 0) rasterizer->DrawPoint(&vertices[indices[i]]);
    }
    vertexCount = 0;
    indexCount = 0;
}
