// The matrix helpers of the collision queries and the two projection operations, which have no
// effect on this platform.
#pragma once

#include "scene3d/collision_geometry.h"

// Replaces m by its inverse as a rotation plus translation (exact only for such a matrix).
void InvertRigidMatrix(float m[16]);
// p := m x p for a column-major matrix (no perspective divide).
void TransformPoint(const float m[16], Vec3f* p);
// Screen position of a world point and back: always 0, nothing written.
int ProjectPoint(float x, float y, float z, float* outX, float* outY, float* outZ);
int UnprojectPoint(float x, float y, float z, float* outX, float* outY, float* outZ);
