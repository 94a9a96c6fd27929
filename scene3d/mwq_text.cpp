// The text mesh reader: tokenizer, parser and the conversion into a mesh's source vertices.
// A file is outside input: a count may ask for far more than the file holds (missing values
// read as 0), so every count is charged to the load's budget before its elements are stored,
// and corner references past the points or pairs are refused.
#include "scene3d/mwq_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/host/integer_convert.h"
#include "runtime/file/file_names.h"
#include "scene3d/mesh_budget.h"
#include "scene3d/mesh_object.h"
#include "scene3d/mesh_file_open.h"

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

// Parser state over one open file: numbers and counts by the grammar, and the budget that every
// count is charged to before its elements are stored.
struct MwqParser {
    FILE* file;
    char* token;
    MeshBudget& budget;
    bool overBudget = false;

    float Number() { return ReadMwqToken(token, file); }
    int32_t Integer() { return ToInt32(Number()); }
    // A count of elements of bytesEach; 0 for a count of 0 or less, and 0 with overBudget set
    // when its elements do not fit the budget.
    int32_t Count(int64_t bytesEach) {
        const int32_t n = Integer();
        if (n <= 0 || overBudget) return 0;
        if (!budget.Take(n, bytesEach)) {
            overBudget = true;
            return 0;
        }
        return n;
    }
};

int32_t ChannelByte(int32_t value) { return ((value % 256) + 256) % 256; }

// Whether every corner names a point of every frame, and a pair when the file lists pairs.
bool CornersAreListed(const MwqTextMesh& text) {
    size_t fewestPoints = SIZE_MAX;
    for (const std::vector<MwqPoint>& points : text.frames) fewestPoints = std::min(fewestPoints, points.size());
    const size_t pairs = text.texCoords.size() / 2;
    for (const MwqGroup& group : text.groups) {
        for (size_t c = 0; c < group.pointIndices.size(); ++c) {
            const int32_t p = group.pointIndices[c];
            const int32_t t = group.texIndices[c];
            if (pairs > 0 && (t < 0 || static_cast<size_t>(t) >= pairs)) return false;
            if (!text.frames.empty() && (p < 0 || static_cast<size_t>(p) >= fewestPoints)) return false;
        }
    }
    return true;
}

}  // namespace

MwqTextResult MwqTextMesh::Load(const char* name, MeshBudget& budget) {
    groups.clear();
    groups.shrink_to_fit();
    texCoords.clear();
    texCoords.shrink_to_fit();
    frames.clear();
    frames.shrink_to_fit();

    std::string resolved;
    if (!GetNoCaseName4Input(name, resolved)) return MwqTextResult::kRead;
    FILE* opened = nullptr;
    int64_t size = 0;
    if (OpenRegularFile(resolved.c_str(), &opened, &size) != RegularFileOpen::kOpened) return MwqTextResult::kRead;
    const std::unique_ptr<FILE, int (*)(FILE*)> file(opened, &std::fclose);
    if (!budget.Fits(size)) return MwqTextResult::kMemory;  // not read at all, as the binary form
    MwqParser in{file.get(), token, budget};

    ReadMwqToken(token, file.get());
    if (std::strcmp(token, "MWQA") != 0) return MwqTextResult::kRead;
    const float version = in.Number();
    if (version > 1.1f) return MwqTextResult::kRead;
    const bool hasNormals = version >= 1.1f;

    const int32_t pairs = in.Count(2 * sizeof(float));
    texCoords.reserve(2 * static_cast<size_t>(pairs));
    for (int32_t i = 0; i < pairs; ++i) {
        texCoords.push_back(in.Number());
        texCoords.push_back(in.Number());
    }
    const int32_t groupCount = in.Count(sizeof(MwqGroup));
    groups.reserve(static_cast<size_t>(groupCount));
    for (int32_t i = 0; i < groupCount && !in.overBudget; ++i) {
        MwqGroup& group = groups.emplace_back();
        group.r = in.Integer();
        group.g = in.Integer();
        group.b = in.Integer();
        const int32_t k = in.Count(2 * sizeof(int32_t));
        group.pointIndices.reserve(static_cast<size_t>(k));
        group.texIndices.reserve(static_cast<size_t>(k));
        for (int32_t c = 0; c < k; ++c) {
            group.pointIndices.push_back(in.Integer());
            group.texIndices.push_back(in.Integer());
        }
    }
    const int32_t frameCount = in.Count(sizeof(std::vector<MwqPoint>));
    frames.reserve(static_cast<size_t>(frameCount));
    for (int32_t f = 0; f < frameCount && !in.overBudget; ++f) {
        std::vector<MwqPoint>& points = frames.emplace_back(static_cast<size_t>(in.Count(sizeof(MwqPoint))));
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
    }
    const MwqTextResult result = in.overBudget       ? MwqTextResult::kMemory
                                 : CornersAreListed(*this) ? MwqTextResult::kLoaded
                                                          : MwqTextResult::kRead;
    if (result != MwqTextResult::kLoaded) {
        groups.clear();
        texCoords.clear();
        frames.clear();
    }
    return result;
}

bool MwqTextMesh::FillMesh(MeshObject& mesh, MeshBudget& budget) const {
    mesh.Clear(true);
    int64_t recordsPerFrame = static_cast<int64_t>(groups.size());
    for (const MwqGroup& group : groups) recordsPerFrame += static_cast<int64_t>(group.pointIndices.size());
    const int64_t frameCount = static_cast<int64_t>(frames.size());
    // Every frame repeats every group: the records are charged all at once, before any is made,
    // with the texture coordinates that quantisation takes from the first frame. (Groups,
    // corners and frames were charged when parsed, so their product stays far from overflow.)
    if (!budget.Take(frameCount, kFrameBytes) || !budget.Take(recordsPerFrame, 2 * sizeof(float)) ||
        !budget.Take(frameCount * recordsPerFrame, kSourceVertexBytes + kRecordBytes))
        return false;
    // Sized to their content, as the binary reader sizes its arrays.
    mesh.frames.SetGrowth(1, 1);
    mesh.texU.SetGrowth(1, 1);
    mesh.texV.SetGrowth(1, 1);
    if (!mesh.frames.TryReserve(frameCount)) return false;

    const int32_t pairs = static_cast<int32_t>(texCoords.size() / 2);
    for (const std::vector<MwqPoint>& points : frames) {
        MeshFrame& frame = mesh.frames.Append(MeshFrame());
        frame.records.SetGrowth(1, 1);
        frame.sourceVertices.SetGrowth(1, 1);
        if (!frame.sourceVertices.TryReserve(recordsPerFrame)) return false;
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
    }
    return true;
}
