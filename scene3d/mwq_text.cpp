// The text mesh reader: tokenizer, parser and the conversion into a mesh's source vertices.
// A file is outside input: counts larger than the file could hold, corner references past the
// points or pairs, and meshes past kMaxMeshRecords records are refused.
#include "scene3d/mwq_text.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/file/file_names.h"
#include "runtime/lib/integer_convert.h"
#include "scene3d/mesh_object.h"

namespace {

constexpr int kCommentLimit = 512;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Skips a comment after its '#': up to and including the line feed, at most 512 characters.
void SkipComment(FILE* file) {
    for (int n = 0; n < kCommentLimit; ++n) {
        const int c = std::getc(file);
        if (c == EOF || c == '\n') return;
    }
}

}  // namespace

float ReadMwqToken(char buffer[kMwqTokenSize], FILE* file) {
    buffer[0] = '\0';
    int c = std::getc(file);
    for (;;) {
        if (c == EOF) return 0.0f;
        if (c == '#') {
            SkipComment(file);
        } else if (!IsBlank(c)) {
            break;
        }
        c = std::getc(file);
    }
    int length = 0;
    while (c != EOF && !IsBlank(c)) {
        if (c == '#') {
            std::ungetc(c, file);  // the comment starts after this token
            break;
        }
        if (length < kMwqTokenSize - 1) buffer[length++] = static_cast<char>(c);
        c = std::getc(file);
    }
    buffer[length] = '\0';
    return static_cast<float>(std::strtod(buffer, nullptr));
}

namespace {

// Parser state over one open file; counts above the file's size cannot be real.
struct MwqParser {
    FILE* file;
    char* token;
    int64_t fileSize;
    bool damaged = false;

    float Number() { return ReadMwqToken(token, file); }
    int32_t Count() {
        const int32_t n = ToInt32(Number());
        if (n <= 0) return 0;
        if (n > fileSize) {
            damaged = true;
            return 0;
        }
        return n;
    }
    int32_t Integer() { return ToInt32(Number()); }
};

int32_t ChannelByte(int32_t value) { return ((value % 256) + 256) % 256; }

}  // namespace

int MwqTextMesh::Load(const char* name) {
    groups.clear();
    groups.shrink_to_fit();
    texCoords.clear();
    texCoords.shrink_to_fit();
    frames.clear();
    frames.shrink_to_fit();

    std::string resolved;
    if (!GetNoCaseName4Input(name, resolved)) return 0;
    FILE* file = std::fopen(resolved.c_str(), "rb");
    if (file == nullptr) return 0;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::rewind(file);
    MwqParser in{file, token, size < 0 ? 0 : static_cast<int64_t>(size)};

    ReadMwqToken(token, file);
    if (std::strcmp(token, "MWQA") != 0) {
        std::fclose(file);
        return 0;
    }
    const float version = in.Number();
    if (version > 1.1f) {
        std::fclose(file);
        return 0;
    }
    const bool hasNormals = version >= 1.1f;

    const int32_t pairs = in.Count();
    texCoords.reserve(2 * static_cast<size_t>(pairs));
    for (int32_t i = 0; i < pairs; ++i) {
        texCoords.push_back(in.Number());
        texCoords.push_back(in.Number());
    }
    const int32_t groupCount = in.Count();
    int64_t corners = 0;
    for (int32_t i = 0; i < groupCount && !in.damaged; ++i) {
        MwqGroup group;
        group.r = in.Integer();
        group.g = in.Integer();
        group.b = in.Integer();
        const int32_t k = in.Count();
        group.pointIndices.reserve(static_cast<size_t>(k));
        group.texIndices.reserve(static_cast<size_t>(k));
        for (int32_t c = 0; c < k; ++c) {
            group.pointIndices.push_back(in.Integer());
            group.texIndices.push_back(in.Integer());
        }
        corners += k;
        groups.push_back(std::move(group));
    }
    const int32_t frameCount = in.damaged ? 0 : in.Count();
    const int64_t recordsPerFrame = static_cast<int64_t>(groups.size()) + corners;
    if (frameCount > 0 && recordsPerFrame > kMaxMeshRecords / frameCount) in.damaged = true;
    for (int32_t f = 0; f < frameCount && !in.damaged; ++f) {
        std::vector<MwqPoint> points(static_cast<size_t>(in.Count()));
        for (MwqPoint& p : points) {
            p.x = in.Number();
            p.y = in.Number();
            p.z = in.Number();
            if (hasNormals) {
                p.nx = in.Number();
                p.ny = in.Number();
                p.nz = in.Number();
            }
        }
        frames.push_back(std::move(points));
    }
    std::fclose(file);

    // Every corner must name a point of every frame, and a pair when the file lists pairs.
    for (const MwqGroup& group : groups) {
        for (size_t c = 0; c < group.pointIndices.size() && !in.damaged; ++c) {
            const int32_t p = group.pointIndices[c];
            const int32_t t = group.texIndices[c];
            if (pairs > 0 && (t < 0 || t >= pairs)) in.damaged = true;
            for (const std::vector<MwqPoint>& points : frames) {
                if (p < 0 || static_cast<size_t>(p) >= points.size()) in.damaged = true;
            }
        }
    }
    if (in.damaged) {
        groups.clear();
        texCoords.clear();
        frames.clear();
        return 0;
    }
    return 1;
}

void MwqTextMesh::FillMesh(MeshObject& mesh) const {
    mesh.Clear(true);
    const int32_t pairs = static_cast<int32_t>(texCoords.size() / 2);
    for (const std::vector<MwqPoint>& points : frames) {
        MeshFrame frame;
        for (const MwqGroup& group : groups) {
            MeshVertex code;
            code.colour = kFanCode;
            code.r = code.g = code.b = 1.0f;
            frame.sourceVertices.Append(code);
            const uint32_t word = static_cast<uint32_t>(ChannelByte(group.r)) +
                                  256u * static_cast<uint32_t>(ChannelByte(group.g)) +
                                  65536u * static_cast<uint32_t>(ChannelByte(group.b));
            for (size_t c = 0; c < group.pointIndices.size(); ++c) {
                const MwqPoint& p = points[static_cast<size_t>(group.pointIndices[c])];
                MeshVertex v;
                v.x = p.x;
                v.y = p.y;
                v.z = p.z;
                v.nx = p.nx;
                v.ny = p.ny;
                v.nz = p.nz;
                if (pairs > 0) {
                    const size_t t = static_cast<size_t>(group.texIndices[c]);
                    v.u = texCoords[2 * t];
                    v.v = texCoords[2 * t + 1];
                }
                v.colour = word;
                ColourChannels(word, &v.r, &v.g, &v.b);
                frame.sourceVertices.Append(v);
            }
        }
        mesh.frames.Append(std::move(frame));
    }
}
