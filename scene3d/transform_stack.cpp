// The transform stack: 16 levels, each queueing a translation, a scale, up to 16 rotations
// and up to 16 matrices, composed lazily into the level's matrix (column-major floats) when an
// object is drawn or tested, or the level is pushed.
#include <cmath>
#include <cstring>

#include "scene3d/rainbows3d.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

void Identity(float m[16]) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// m := m x b, column-major.
void MultiplyInto(float m[16], const float b[16]) {
    float result[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += m[k * 4 + r] * b[c * 4 + k];
            result[c * 4 + r] = sum;
        }
    }
    std::memcpy(m, result, sizeof(result));
}

// The rotation of a queued entry; false when its axis is too short to turn about.
bool RotationMatrix(const Rotation3D& rotation, float m[16]) {
    Identity(m);
    const float radians = rotation.angle * kDegreesToRadians;
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    const int nonZero = (rotation.x != 0.0f) + (rotation.y != 0.0f) + (rotation.z != 0.0f);
    if (nonZero == 1) {
        // A single axis: only its sign counts. Element c*4 + r is row r of column c.
        if (rotation.x != 0.0f) {
            const float sx = rotation.x > 0.0f ? s : -s;
            m[5] = c;
            m[9] = -sx;
            m[6] = sx;
            m[10] = c;
        } else if (rotation.y != 0.0f) {
            const float sy = rotation.y > 0.0f ? s : -s;
            m[0] = c;
            m[8] = sy;
            m[2] = -sy;
            m[10] = c;
        } else {
            const float sz = rotation.z > 0.0f ? s : -s;
            m[0] = c;
            m[4] = -sz;
            m[1] = sz;
            m[5] = c;
        }
        return true;
    }
    const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z);
    if (!(static_cast<double>(length) > 0.0001)) return false;
    const float ax = rotation.x / length;
    const float ay = rotation.y / length;
    const float az = rotation.z / length;
    const float t = 1.0f - c;
    const float rows[3][3] = {{c + t * ax * ax, t * ax * ay - s * az, t * ax * az + s * ay},
                              {t * ax * ay + s * az, c + t * ay * ay, t * ay * az - s * ax},
                              {t * ax * az - s * ay, t * ay * az + s * ax, c + t * az * az}};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) m[col * 4 + r] = rows[r][col];
    }
    return true;
}

void ResetLevel(TransformLevel& level) {
    level.matrixCount = 0;
    level.rotationCount = 0;
    level.scale[0] = level.scale[1] = level.scale[2] = 1.0f;
    level.translation[0] = level.translation[1] = level.translation[2] = 0.0f;
    Identity(level.matrix);
    Identity(level.start);
    level.upToDate = 1;
}

}  // namespace

void Rainbows3D::UpdateTransform() {
    TransformLevel& level = levels[currentLevel];
    if (level.upToDate == 1) return;
    float m[16];
    std::memcpy(m, level.start, sizeof(m));
    for (int32_t i = 0; i < level.matrixCount; ++i) MultiplyInto(m, level.matrices[i]);
    if (level.translation[0] != 0.0f || level.translation[1] != 0.0f || level.translation[2] != 0.0f) {
        float t[16];
        Identity(t);
        t[12] = level.translation[0];
        t[13] = level.translation[1];
        t[14] = level.translation[2];
        MultiplyInto(m, t);
    }
    for (int32_t i = level.rotationCount; i-- > 0;) {
        float r[16];
        if (RotationMatrix(level.rotations[i], r)) MultiplyInto(m, r);
    }
    if (level.scale[0] != 1.0f || level.scale[1] != 1.0f || level.scale[2] != 1.0f) {
        float s[16];
        Identity(s);
        s[0] = level.scale[0];
        s[5] = level.scale[1];
        s[10] = level.scale[2];
        MultiplyInto(m, s);
    }
    std::memcpy(level.matrix, m, sizeof(m));
    level.upToDate = 1;
}

namespace {

// The restart of SetTranslation3D and SetScale3D: start from the level below, nothing queued.
void RestartLevel(TransformLevel* levels, int32_t current) {
    TransformLevel& level = levels[current];
    if (current > 0) {
        std::memcpy(level.start, levels[current - 1].matrix, sizeof(level.start));
    } else {
        Identity(level.start);
    }
    std::memcpy(level.matrix, level.start, sizeof(level.matrix));
    level.upToDate = 0;
    level.rotationCount = 0;
    level.matrixCount = 0;
}

}  // namespace

void Rainbows3D::SetTranslation(float x, float y, float z) {
    RestartLevel(levels, currentLevel);
    TransformLevel& level = levels[currentLevel];
    level.translation[0] = x;
    level.translation[1] = y;
    level.translation[2] = z;
}

void Rainbows3D::SetScale(float x, float y, float z) {
    RestartLevel(levels, currentLevel);
    TransformLevel& level = levels[currentLevel];
    level.scale[0] = x;
    level.scale[1] = y;
    level.scale[2] = z;
}

void Rainbows3D::AddRotation(float angle, float x, float y, float z) {
    TransformLevel& level = levels[currentLevel];
    level.upToDate = 0;
    if (level.rotationCount < kQueuedPerLevel) level.rotations[level.rotationCount++] = {angle, x, y, z};
}

void Rainbows3D::AddMatrix(const float m[16]) {
    TransformLevel& level = levels[currentLevel];
    level.upToDate = 0;
    // Like a 17th rotation, a 17th matrix is ignored.
    if (level.matrixCount < kQueuedPerLevel) std::memcpy(level.matrices[level.matrixCount++], m, 16 * sizeof(float));
}

void Rainbows3D::PushTransform() {
    UpdateTransform();
    // The 16th level is the last: a push there keeps working on it.
    if (currentLevel + 1 >= kTransformLevels) return;
    const float* below = levels[currentLevel].matrix;
    ++currentLevel;
    TransformLevel& level = levels[currentLevel];
    ResetLevel(level);
    std::memcpy(level.matrix, below, sizeof(level.matrix));
    std::memcpy(level.start, below, sizeof(level.start));
}

void Rainbows3D::PopTransform() {
    if (currentLevel > 0) {
        --currentLevel;
        return;
    }
    ResetLevel(levels[0]);
}

void Rainbows3D::ResetStack() {
    currentLevel = 0;
    ResetLevel(levels[0]);
}
