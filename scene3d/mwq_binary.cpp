// The binary mesh file: little-endian header (magic, version 1.02 as a double, frame, colour and
// pair counts), colour table, texture-coordinate pairs, then per frame the record count,
// translate, scale and five-byte records. Loading also dispatches to the text form. A positive
// count is checked against the bytes the file still holds before anything is reserved (a
// negative one reads nothing), records whose normal or colour index lies past its table are
// refused, and what a load stores is charged to its MeshBudget first.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "runtime/file/file_names.h"
#include "runtime/file/replacing_file.h"
#include "scene3d/mesh_budget.h"
#include "scene3d/mesh_object.h"
#include "scene3d/mwq_text.h"
#include "scene3d/normal_table.h"
#include "scene3d/mesh_file_open.h"

namespace {

constexpr uint32_t kMwqMagic = 0x00C6B317u;
constexpr double kMwqVersion = 1.02;
constexpr int64_t kFrameHeaderBytes = 28;

// Little-endian field reader over an open file that knows how many bytes remain.
class FieldReader {
public:
    FieldReader(FILE* file, int64_t remaining) : file_(file), remaining_(remaining) {}

    bool Bytes(uint8_t* out, size_t n) {
        if (std::fread(out, 1, n, file_) != n) return false;
        remaining_ -= static_cast<int64_t>(n);
        return true;
    }
    bool U32(uint32_t* out) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    bool I32(int32_t* out) {
        uint32_t u;
        if (!U32(&u)) return false;
        *out = static_cast<int32_t>(u);
        return true;
    }
    bool F32(float* out) {
        uint32_t u;
        if (!U32(&u)) return false;
        std::memcpy(out, &u, 4);
        return true;
    }
    bool F64(double* out) {
        uint32_t low, high;
        if (!U32(&low) || !U32(&high)) return false;
        const uint64_t bits = static_cast<uint64_t>(high) << 32 | low;
        std::memcpy(out, &bits, 8);
        return true;
    }
    // Whether count items of itemBytes each fit into what the file still holds.
    bool Holds(int64_t count, int64_t itemBytes) const {
        return count >= 0 && count <= remaining_ / itemBytes;
    }
    int64_t remaining() const { return remaining_; }

private:
    FILE* file_;
    int64_t remaining_;
};

void PutU32(FILE* f, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void PutI32(FILE* f, int32_t v) { PutU32(f, static_cast<uint32_t>(v)); }
void PutF32(FILE* f, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(f, u);
}
void PutF64(FILE* f, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutU32(f, static_cast<uint32_t>(bits));
    PutU32(f, static_cast<uint32_t>(bits >> 32));
}

enum class LoadFault { kNone, kVersion, kRead, kMemory };

// Reads the binary form after the magic into mesh.
LoadFault ReadBinaryBody(MeshObject& mesh, FieldReader& in, bool decodeFrames, MeshBudget& budget) {
    double version = 0;
    int32_t frameCount = 0, colourCount = 0, pairCount = 0;
    if (!in.F64(&version)) return LoadFault::kRead;
    if (version != kMwqVersion) return LoadFault::kVersion;
    if (!in.I32(&frameCount) || !in.I32(&colourCount) || !in.I32(&pairCount)) return LoadFault::kRead;
    // Negative counts read nothing.
    if (frameCount < 0) frameCount = 0;
    if (colourCount < 0) colourCount = 0;
    if (pairCount < 0) pairCount = 0;
    const int64_t tableBytes = 4 * int64_t{colourCount} + 8 * int64_t{pairCount};
    if (!in.Holds(tableBytes + kFrameHeaderBytes * frameCount, 1)) return LoadFault::kRead;
    if (!budget.Take(colourCount, sizeof(uint32_t)) || !budget.Take(pairCount, 2 * sizeof(float)) ||
        !budget.Take(frameCount, kFrameBytes))
        return LoadFault::kMemory;

    mesh.colours.SetGrowth(1, 1);
    mesh.texU.SetGrowth(1, 1);
    mesh.texV.SetGrowth(1, 1);
    mesh.frames.SetGrowth(1, 1);
    if (!mesh.colours.TryReserve(colourCount) || !mesh.texU.TryReserve(pairCount) ||
        !mesh.texV.TryReserve(pairCount) || !mesh.frames.TryReserve(frameCount))
        return LoadFault::kMemory;

    for (int32_t i = 0; i < colourCount; ++i) {
        uint32_t word;
        if (!in.U32(&word)) return LoadFault::kRead;
        mesh.colours.Append(word);
    }
    for (int32_t i = 0; i < pairCount; ++i) {
        float u, v;
        if (!in.F32(&u) || !in.F32(&v)) return LoadFault::kRead;
        mesh.texU.Append(u);
        mesh.texV.Append(v);
    }
    for (int32_t f = 0; f < frameCount; ++f) {
        MeshFrame frame;
        int32_t recordCount = 0;
        if (!in.I32(&recordCount)) return LoadFault::kRead;
        for (float& t : frame.translate)
            if (!in.F32(&t)) return LoadFault::kRead;
        for (float& s : frame.scale)
            if (!in.F32(&s)) return LoadFault::kRead;
        if (recordCount < 0) recordCount = 0;
        if (!in.Holds(recordCount, 5)) return LoadFault::kRead;
        if (!budget.Take(recordCount, kRecordBytes)) return LoadFault::kMemory;
        if (decodeFrames && !budget.Take(recordCount, kSourceVertexBytes)) return LoadFault::kMemory;
        frame.records.SetGrowth(1, 1);
        if (!frame.records.TryReserve(recordCount)) return LoadFault::kMemory;
        for (int32_t k = 0; k < recordCount; ++k) {
            uint8_t b[5];
            if (!in.Bytes(b, 5)) return LoadFault::kRead;
            // A record that points past the normal or colour table is damage, not data.
            if (b[3] >= kNormalTableSize || b[4] >= colourCount) return LoadFault::kRead;
            PackedVertex record;
            record.x = b[0];
            record.y = b[1];
            record.z = b[2];
            record.normalIndex = b[3];
            record.colourIndex = b[4];
            frame.records.Append(record);
        }
        if (decodeFrames) {
            frame.sourceVertices.SetGrowth(1, 1);
            if (!frame.sourceVertices.TryReserve(recordCount)) return LoadFault::kMemory;
            for (int32_t k = 0; k < recordCount; ++k) frame.sourceVertices.Append(mesh.DecodeRecord(frame, k));
        }
        mesh.frames.Append(std::move(frame));
    }
    mesh.hasNormals = 1;
    return LoadFault::kNone;
}

// The text form: parsed, turned into source vertices and quantised. The parsed text is gone
// before quantisation, and the source vertices after it. A mesh of more colours than a record's
// one-byte index can address is refused rather than drawn in wrong colours.
LoadFault ReadTextMesh(MeshObject& mesh, const char* name, MeshBudget& budget) {
    {
        MwqTextMesh text;
        switch (text.Load(name, budget)) {
            case MwqTextResult::kRead:
                return LoadFault::kRead;
            case MwqTextResult::kMemory:
                return LoadFault::kMemory;
            case MwqTextResult::kLoaded:
                break;
        }
        if (!text.FillMesh(mesh, budget)) return LoadFault::kMemory;
    }
    if (!mesh.QuantizeFrames()) return LoadFault::kMemory;
    for (MeshFrame& frame : mesh.frames) frame.sourceVertices.Release();
    if (mesh.colours.Count() > kMwqColourLimit) return LoadFault::kRead;
    return LoadFault::kNone;
}

// The load after the mesh was emptied and the name resolved and opened as a regular file of
// size bytes.
LoadFault ReadMeshFile(MeshObject& mesh, FILE* opened, int64_t size, const char* name, bool decodeFrames,
                       MeshBudget& budget) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(opened, &std::fclose);
    // A file larger than all the load may take is not read at all: no mesh made for this system
    // comes near, and the read stays bounded whatever the name holds.
    if (!budget.Fits(size)) return LoadFault::kMemory;
    FieldReader in(file.get(), size);
    uint32_t magic = 0;
    if (in.U32(&magic) && magic == kMwqMagic) return ReadBinaryBody(mesh, in, decodeFrames, budget);
    return ReadTextMesh(mesh, name, budget);
}

}  // namespace

int MeshObject::LoadMwq(const char* name, bool decodeFrames) {
    MeshBudget budget(kMaxMeshBytes);
    return LoadMwqWithin(name, decodeFrames, budget);
}

int MeshObject::LoadMwqWithin(const char* name, bool decodeFrames, MeshBudget& budget) {
    Clear(true);
    LoadFault fault = LoadFault::kMemory;
    try {
        std::string resolved;
        if (!GetNoCaseName4Input(name, resolved)) return 0;
        FILE* file = nullptr;
        int64_t size = 0;
        switch (OpenRegularFile(resolved.c_str(), &file, &size)) {
            case RegularFileOpen::kMissing:
                return 0;
            case RegularFileOpen::kNotRegular:
                fault = LoadFault::kRead;
                break;
            case RegularFileOpen::kOpened:
                fault = ReadMeshFile(*this, file, size, name, decodeFrames, budget);
                break;
        }
    } catch (const std::bad_alloc&) {
        fault = LoadFault::kMemory;
    }
    if (fault == LoadFault::kNone) return 1;
    if (fault == LoadFault::kVersion) std::puts("Wrong .mwq version.");
    ReportMeshFailure(fault == LoadFault::kMemory ? "# malloc error" : "# read error", name);
    Clear(true);
    return 0;
}

int MeshObject::SaveMwq(const char* name) const {
    ReplacingFile out;
    if (!out.Open(name)) return 0;
    FILE* file = out.file();
    PutU32(file, kMwqMagic);
    PutF64(file, kMwqVersion);
    PutI32(file, frames.Count());
    PutI32(file, colours.Count());
    PutI32(file, texU.Count());
    for (uint32_t word : colours) PutU32(file, word);
    for (int32_t j = 0; j < texU.Count(); ++j) {
        PutF32(file, texU[j]);
        PutF32(file, j < texV.Count() ? texV[j] : 0.0f);
    }
    for (const MeshFrame& frame : frames) {
        PutI32(file, frame.records.Count());
        for (float t : frame.translate) PutF32(file, t);
        for (float s : frame.scale) PutF32(file, s);
        for (const PackedVertex& r : frame.records) {
            const uint8_t b[5] = {r.x, r.y, r.z, r.normalIndex, r.colourIndex};
            std::fwrite(b, 1, 5, file);
        }
    }
    return out.Commit() ? 1 : 0;  // a failed write has set the stream's error
}
