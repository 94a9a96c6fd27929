// Rainbows3D: the 3D layer's one context (gRainbows3D): 4096 object slots holding meshes, the
// 16-level transform stack, camera up vector and cull mode, the normals mode of mesh building,
// and the 2D device through which textures are bound and the draw area is read. The context's
// operations live in files named after what they do (transform_stack.cpp, camera.cpp,
// draw_objects.cpp, object_files.cpp, vertex_by_vertex_build.cpp, collision_queries.cpp,
// cone_query.cpp). Leans on the render front end and the 2D device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/array/grow_array.h"
#include "scene3d/collision_geometry.h"
#include "scene3d/mesh_object.h"

class OpenGLRainbows;

constexpr int32_t kObjectSlots = 4096;
constexpr int32_t kTransformLevels = 16;
constexpr int32_t kQueuedPerLevel = 16;

struct ObjectSlot {
    uint8_t loaded = 0;
    uint8_t compound = 0;  // filled from a scene file: drawing draws every mesh
    GrowArray<MeshObjectX> meshes;
    GrowArray<int32_t> textureList;

    // Empties the slot: meshes cleared with their storage and display lists, flags 0.
    void Clear();
    // Room for n meshes (count unchanged; callers set it); false when it cannot be had.
    bool ResizeMeshes(int32_t n);
};

struct Rotation3D {
    float angle, x, y, z;
};

struct TransformLevel {
    int32_t matrixCount = 0;
    int32_t rotationCount = 0;
    Rotation3D rotations[kQueuedPerLevel] = {};
    float scale[3] = {1, 1, 1};
    float translation[3] = {0, 0, 0};
    float matrices[kQueuedPerLevel][16] = {};
    float matrix[16] = {};
    int32_t upToDate = 1;
    // What the composition starts from (the level below's matrix, or the identity), kept apart
    // from the composed matrix so an entry queued after a composition is applied once.
    float start[16] = {};
};

class Rainbows3D {
public:
    explicit Rainbows3D(OpenGLRainbows* device);
    virtual ~Rainbows3D();
    Rainbows3D(const Rainbows3D&) = delete;
    Rainbows3D& operator=(const Rainbows3D&) = delete;

    // Slot n, or null for a number outside 0..4095 (such numbers do nothing and answer 0).
    ObjectSlot* Slot(int32_t n);

    // Per-frame hooks and the depth buffer.
    void SetFrameFlag(int32_t flag);
    void ClearDepthBuffer();

    // Transform stack.
    void UpdateTransform();
    void SetTranslation(float x, float y, float z);
    void SetScale(float x, float y, float z);
    void AddRotation(float angle, float x, float y, float z);
    void AddMatrix(const float m[16]);
    void PushTransform();
    void PopTransform();
    void ResetStack();
    const TransformLevel& CurrentLevel() const { return levels[currentLevel]; }

    // Camera, projection, culling.
    void SetProjection(float zNear, float zFar, float fov);
    int PlaceCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ);
    void SetUpVector(float x, float y, float z);
    void SelectCulling(int32_t mode);

    // Drawing.
    void RenderSlot(int32_t n, int32_t frame);
    void RenderMesh(MeshObjectX& mesh, int32_t frame);

    // Files.
    int LoadSlotFile(const char* name, int32_t n);
    int WriteSlotMwq(const char* name, int32_t n);

    // Mesh building.
    void BeginMeshBuild(int32_t n, int32_t kind);
    void AppendBuildVertex(float x, float y, float z, float u, float v, uint32_t colour);
    void AppendGroupMarker(int32_t kind);
    void FinishMeshBuild();

    // Collision and picking against slot n at a frame.
    int SphereQuery(int32_t n, int32_t frame, float radius, float x, float y, float z);
    int BoxQuery(int32_t n, int32_t frame, const Vec3f* centre, const Vec3f* a0, const Vec3f* a1, const Vec3f* a2);
    float RayQuery(int32_t n, int32_t frame, float sx, float sy, float sz, float dx, float dy, float dz);
    float ConeQuery(int32_t n, int32_t frame, float ax, float ay, float az, float dx, float dy, float dz, float angle);
    int SphereHitsMesh(const MeshObjectX& mesh, int32_t frame, float radius, float x, float y, float z);
    int BoxHitsMesh(const MeshObjectX& mesh, int32_t frame, const Vec3f* centre, const Vec3f* a0, const Vec3f* a1,
                    const Vec3f* a2);
    float RayHitsMesh(const MeshObjectX& mesh, int32_t frame, float sx, float sy, float sz, float dx, float dy,
                      float dz);
    float ConeHitsMesh(const MeshObjectX& mesh, int32_t frame, float ax, float ay, float az, float dx, float dy,
                       float dz, float angle);

    // Operations without effect on this platform.
    void SetByteTable(const uint8_t*) {}
    void SetIgnoredColorRange(uint32_t, int32_t, float, float) {}
    void SetScalarPair(float a, float b) {
        scalarPair[0] = a;
        scalarPair[1] = b;
    }
    void SetIgnoredPair(int32_t, uint32_t) {}
    void SetLightSource(int32_t, uint32_t, float, float, float, float, float, float, float, int32_t) {}
    void SetIgnoredVector(float, float, float) {}
    void DrawPoint(const float*, uint32_t, float) {}
    void DrawLineSegment(const float*, const float*, uint32_t, float) {}
    void DrawDebugSphere(const Vec3f&, float, uint32_t, int32_t) {}
    void DrawDebugBox(const Vec3f&, const Vec3f&, const Vec3f&, const Vec3f&, uint32_t, int32_t) {}

    // Fields, in the context's order.
    GrowArray<ObjectSlot> objects;
    uint8_t frameFlag = 0;
    int8_t cullMode = 0;
    TransformLevel levels[kTransformLevels];
    int32_t currentLevel = 0;
    OpenGLRainbows* device;
    float up[3] = {0, 1, 0};
    int32_t normalsMode = 2;
    float scalarPair[2] = {0, 0};
    uint8_t ignoredFlag = 0;

private:
    // Composes the current level into level.matrix and returns its rigid inverse.
    void LevelInverse(float inverse[16]);
};

extern Rainbows3D* gRainbows3D;

// The 3D commands' texture a (a sprite slot bound before each 3D draw, -1 none), texture b and
// texture option; -1, -1, 0 at static initialisation.
struct Texture3D {
    int32_t textureA;
    int32_t textureB;
    int32_t option;
};
extern Texture3D gTexture3D;

// The slot being built, -1 when no build is in progress.
extern int32_t gBuildSlot;
// The cull mode that Begin3D or SetCulling3D selected last.
extern int32_t gCullMode3D;

// Stores the texture option (the frame step resets it to 0 every frame).
void StoreTextureOption3D(double option);
