// Planner set-up, clearing and path queries.
#include "pathfind/planner.h"

#include <cfloat>
#include <cmath>
#include <new>

namespace {

bool InsideGrid(int32_t x, int32_t y, int32_t width, int32_t height) {
    return x >= 0 && x < width && y >= 0 && y < height;
}

// The map value as a float. Beyond the float range it becomes the largest float, and NaN is
// not positive: an infinity would make 1 + value / max a NaN cost, and a NaN f has no place in
// the open list's order.
float MapValueAsFloat(double v) {
    if (std::isnan(v)) return 0.0f;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

}  // namespace

Planner::Planner() = default;

Planner::~Planner() { Clear(); }

int Planner::Setup(const PlannerConfig& config) {
    const int32_t width = config.width;
    const int32_t height = config.height;
    if (!InsideGrid(config.startX, config.startY, width, height) ||
        !InsideGrid(config.goalX, config.goalY, width, height) ||
        (config.startX == config.goalX && config.startY == config.goalY)) {
        return 0;
    }
    const int64_t cells = static_cast<int64_t>(width) * height;
    if (cells > INT32_MAX || config.map == nullptr) return 0;

    if (costGrid_ != nullptr) ReleaseGrid();
    costGrid_.reset(new (std::nothrow) float[static_cast<size_t>(cells)]);
    if (costGrid_ == nullptr) return 0;
    float maxValue = 0;
    bool anyOpen = false;
    for (int64_t i = 0; i < cells; ++i) {
        const float v = MapValueAsFloat(config.map[i]);
        if (v <= 0) {
            costGrid_[i] = kBlockedCell;
        } else {
            costGrid_[i] = v;
            if (!anyOpen || v > maxValue) maxValue = v;
            anyOpen = true;
        }
    }
    if (!anyOpen) return 0;
    for (int64_t i = 0; i < cells; ++i) {
        if (costGrid_[i] != kBlockedCell) costGrid_[i] = 1.0f + costGrid_[i] / maxValue;
    }

    const int32_t poolSize = config.nodePoolSize != 0 ? config.nodePoolSize : static_cast<int32_t>(cells);
    const int32_t openCapacity = config.openCapacity != 0 ? config.openCapacity : static_cast<int32_t>(cells);
    if (!pool_.Init(poolSize)) return 0;
    if (openCapacity < 0 || !open_.Resize(static_cast<uint32_t>(openCapacity))) return 0;
    closed_.SetSize(config.hashBits);
    cellNodes_.reset(new (std::nothrow) Node*[static_cast<size_t>(cells)]());
    if (cellNodes_ == nullptr) return 0;

    config_ = config;
    path_ = nullptr;
    if (config_.weight < 0 || std::isnan(config_.weight)) config_.weight = 0;
    if (config_.weight > 1) config_.weight = 1;
    state_ = 1;
    return 1;
}

void Planner::Reset() {
    path_ = nullptr;
    state_ = 0;
}

void Planner::Clear() {
    // Nodes are only ever handed out after a set-up, which made the cell index.
    if (cellNodes_ == nullptr) {
        open_.Clear();
        closed_.Clear(pool_);
    } else {
        const int32_t handedOut = pool_.NextFree();
        for (uint32_t i = 0; i < open_.Count(); ++i) {
            Node* node = open_.At(i);
            pool_.GiveBack();
            cellNodes_[CellIndex(node->x, node->y)] = nullptr;
        }
        open_.Clear();
        // The closed nodes in pool order: the closed set's chains jump across the whole pool, a
        // cache miss a node on a large grid.
        for (int32_t i = 0; i < handedOut; ++i) {
            Node* node = pool_.HandedOut(i);
            if (!node->closed) continue;
            pool_.GiveBack();
            cellNodes_[CellIndex(node->x, node->y)] = nullptr;
            node->closed = 0;
        }
        closed_.Clear();
    }
    state_ = 1;
    path_ = nullptr;
}

void Planner::ReleaseGrid() {
    // Nodes still on the lists belong to the pool that the next set-up replaces.
    Clear();
    costGrid_.reset();
    cellNodes_.reset();
    config_ = PlannerConfig();
    path_ = nullptr;
}

double Planner::PathCost() const { return path_ != nullptr ? path_->g : -1.0; }

int32_t Planner::PathLength() const {
    int32_t length = 0;
    for (const Node* n = path_; n != nullptr; n = n->parent) ++length;
    return length;
}
