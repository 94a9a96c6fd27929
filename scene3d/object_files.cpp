// Filling object slots from files: a mesh file gives a slot one mesh, a ";MWR" scene file (INI
// text naming textures and meshes beside it) gives a compound slot of one mesh per object.
// Saving writes a slot's first mesh. A mesh load with its build may take kMaxMeshBytes, all the
// meshes of a scene together kMaxSceneBytes; each texture file a scene lists is decoded once.
// Leans on the INI store, the archive resolver and the 2D layer's image decoding.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/gfx2d/sprite_image.h"
#include "platform/host/integer_convert.h"
#include "platform/host/regular_file.h"
#include "runtime/archive/shoebox.h"
#include "runtime/file/file_names.h"
#include "runtime/file/ini_store.h"
#include "scene3d/mesh_budget.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/mesh_file_open.h"
#include "scene3d/scene_file.h"

namespace {

// Counts of a scene file past the limit are cut to it, so a damaged count cannot ask for
// unbounded storage.
int32_t LimitSceneCount(int32_t count, const char* what) {
    if (count > kMaxSceneEntries) {
        std::printf("scene file lists too many %s: %d\n", what, count);
        return kMaxSceneEntries;
    }
    return count;
}

// The file a path names, the same for every name of it (device and inode), or the path itself
// when it cannot be examined.
std::string FileIdentity(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return "path:" + path;
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// Decodes each texture the scene lists, as drawing would need it, and releases it again:
// drawing binds texture a of the commands, not a per-object texture. A file listed more than
// once, under any name, is decoded once.
void DecodeSceneTextures(const MwrScene& scene, int32_t textureCount, uint32_t colourKey) {
    std::unordered_set<std::string> namesSeen;
    std::unordered_set<std::string> filesSeen;
    for (int32_t i = 1; i <= textureCount; ++i) {
        const std::string path = scene.Path("textures", std::to_string(i));
        if (!namesSeen.insert(path).second || NamesNoRegularFile(path.c_str())) continue;
        std::string resolved;
        if (!ResolveShoeboxFile(gGeneralShoebox, path.c_str(), resolved) || NamesNoRegularFile(resolved.c_str())) {
            continue;
        }
        if (!filesSeen.insert(FileIdentity(resolved)).second) continue;
        SpriteImage image;
        image.LoadFile(resolved.c_str(), static_cast<int32_t>(colourKey), nullptr);
    }
}

// Records the lists and bounds of a mesh loaded from file name; a build that does not fit the
// budget is reported like a load that does not, and leaves the mesh empty.
bool BuildLoadedMesh(MeshObjectX& mesh, const char* name, MeshBudget& budget) {
    if (!mesh.BuildWithin(budget)) {
        ReportMeshFailure("# malloc error", name);
        return false;
    }
    mesh.ComputeBounds();
    return true;
}

}  // namespace

std::string SceneFolder(const char* name) {
    const char* slash = std::strrchr(name, '/');
    const char* backslash = std::strrchr(name, '\\');
    const char* last = slash > backslash ? slash : backslash;
    if (last == nullptr) return std::string();
    return std::string(name, static_cast<size_t>(last - name) + 1);
}

MwrScene::MwrScene(const char* name) : folder_(SceneFolder(name)) { ini_.Load(name); }

int32_t MwrScene::Integer(const char* section, const std::string& key) const {
    const BasicString value = ini_.Lookup(section, key.c_str());
    return ToInt32(std::strtod(value.CStr(), nullptr));
}

std::string MwrScene::Path(const char* section, const std::string& key) const {
    return folder_ + ini_.Lookup(section, key.c_str()).CStr();
}

int LoadMwrScene(Rainbows3D& context, const char* name, int32_t n, uint32_t colourKey) {
    ObjectSlot* slot = context.Slot(n);
    if (slot == nullptr) return 0;
    slot->loaded = 1;
    slot->compound = 1;
    const MwrScene scene(name);

    const int32_t textureCount = LimitSceneCount(scene.Integer("textures", "count"), "textures");
    const int32_t objectCount = LimitSceneCount(scene.Integer("objects", "count"), "objects");
    if (!slot->textureList.TryReserve(textureCount) || !slot->ResizeMeshes(objectCount)) {
        ReportMeshFailure("# malloc error", name);
        slot->Clear();
        return 0;
    }
    slot->textureList.SetCount(textureCount);
    for (int32_t& entry : slot->textureList) entry = -1;  // the textures are not kept
    DecodeSceneTextures(scene, textureCount, colourKey);

    slot->meshes.SetCount(objectCount < 0 ? 0 : objectCount);
    int64_t sceneLeft = kMaxSceneBytes;
    for (int32_t i = 1; i <= objectCount; ++i) {
        MeshObjectX& mesh = slot->meshes[i - 1];
        const std::string key = std::to_string(i);
        const std::string path = scene.Path("objects", key);
        const int32_t a = scene.Integer("objects", key + "ta");
        const int32_t b = scene.Integer("objects", key + "tb");
        mesh.textureA = a > 0 ? a - 1 : a;
        mesh.textureB = b > 0 ? b - 1 : b;
        std::string resolved;
        if (NamesNoRegularFile(path.c_str())) {
            ReportMeshFailure("# read error", path.c_str());
            continue;
        }
        if (!ResolveShoeboxFile(gGeneralShoebox, path.c_str(), resolved)) continue;
        MeshBudget budget(std::min(kMaxMeshBytes, sceneLeft));
        if (mesh.LoadMwqWithin(resolved.c_str(), false, budget)) BuildLoadedMesh(mesh, resolved.c_str(), budget);
        sceneLeft -= budget.Used();
    }
    return 1;
}

namespace {

// Whether the file name opens as a regular file and its first four bytes are ";MWR"; *size
// receives the file's size.
bool IsSceneFile(const char* name, int64_t* size) {
    char head[4] = {0, 0, 0, 0};
    std::string resolved;
    FILE* file = nullptr;
    if (GetNoCaseName4Input(name, resolved) &&
        OpenRegularFile(resolved.c_str(), &file, size) == RegularFileOpen::kOpened) {
        if (std::fread(head, 1, 4, file) != 4) head[0] = 0;
        std::fclose(file);
    }
    return std::memcmp(head, ";MWR", 4) == 0;
}

// Fills the emptied slot with one mesh from a mesh file; loaded only when it has a vertex.
int LoadMeshFile(ObjectSlot& slot, const char* name) {
    if (!slot.ResizeMeshes(1)) {
        ReportMeshFailure("# malloc error", name);
        return 0;
    }
    slot.meshes.SetCount(1);
    MeshObjectX& mesh = slot.meshes[0];
    MeshBudget budget(kMaxMeshBytes);
    if (!mesh.LoadMwqWithin(name, false, budget) || mesh.frames.Count() < 1 || mesh.frames[0].records.Count() < 1)
        return 0;
    if (!BuildLoadedMesh(mesh, name, budget)) return 0;
    slot.compound = 0;
    slot.loaded = 1;
    return 1;
}

}  // namespace

int Rainbows3D::LoadSlotFile(const char* name, int32_t n) {
    ObjectSlot* slot = Slot(n);
    if (slot == nullptr) return 0;
    slot->Clear();
    if (NamesNoRegularFile(name)) {
        ReportMeshFailure("# read error", name);
        return 0;
    }
    // The mesh loads take their own failure path; storage that the names, the scene's INI text
    // or its lists of names cannot get ends here the same way.
    try {
        int64_t sceneBytes = 0;
        if (IsSceneFile(name, &sceneBytes)) {
            // A scene text larger than all its meshes may take is not read at all.
            if (sceneBytes > kMaxSceneBytes) {
                ReportMeshFailure("# malloc error", name);
                return 0;
            }
            return LoadMwrScene(*this, name, n, device->transparentColour);
        }
        return LoadMeshFile(*slot, name);
    } catch (const std::bad_alloc&) {
        ReportMeshFailure("# malloc error", name);
        slot->Clear();
        return 0;
    }
}

int Rainbows3D::WriteSlotMwq(const char* name, int32_t n) {
    ObjectSlot* slot = Slot(n);
    if (slot != nullptr && slot->meshes.Count() > 0) slot->meshes[0].SaveMwq(name);
    return 1;
}
