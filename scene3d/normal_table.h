// The mesh normal table: 162 unit vectors, selected by a vertex record's normal index byte
// (valid indices 0 to 161).
#pragma once

constexpr int kNormalTableSize = 162;

extern const float NormalIndexTable[kNormalTableSize][3];
