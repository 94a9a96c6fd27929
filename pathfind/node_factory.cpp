// NodeFactory: pool allocation.
#include "pathfind/node_factory.h"

#include <new>

int NodeFactory::Init(int32_t n) {
    if (n <= 0) return 0;
    std::unique_ptr<Node[]> fresh(new (std::nothrow) Node[static_cast<size_t>(n)]);
    if (fresh == nullptr) return 0;
    // The old pool is replaced only once the new block exists, so a failed allocation keeps it.
    nodes_ = std::move(fresh);
    nextFree_ = 0;
    size_ = n;
    return 1;
}
