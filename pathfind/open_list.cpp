// OpenList: the binary heap's sifting.
#include "pathfind/open_list.h"

#include <new>

bool OpenList::Resize(uint32_t capacity) {
    items_.reset();
    capacity_ = 0;
    count_ = 0;
    nextEntry_ = 0;
    if (capacity == 0) return true;
    items_.reset(new (std::nothrow) Node*[capacity]);
    if (items_ == nullptr) return false;
    capacity_ = capacity;
    return true;
}

bool OpenList::Push(Node* node) {
    if (count_ == capacity_) {
        // Marking the node as off the list keeps Contains false for it.
        node->openSlot = kNotOnOpenList;
        return false;
    }
    // Numbering happens on every push, so a node pushed again sorts after older nodes of equal f.
    node->entry = nextEntry_++;
    Place(count_, node);
    SiftUp(count_++);
    return true;
}

Node* OpenList::PopFirst() {
    Node* first = items_[0];
    Remove(first);
    return first;
}

void OpenList::Remove(Node* node) {
    const uint32_t slot = node->openSlot;
    node->openSlot = kNotOnOpenList;
    // The last entry fills the vacated slot; it may belong above or below there, so the comparison
    // with the new parent picks the sift direction.
    Node* last = items_[--count_];
    // Removing the last slot needs no refill.
    if (slot == count_) return;
    Place(slot, last);
    if (slot > 0 && Before(last, items_[(slot - 1) / 2])) {
        SiftUp(slot);
    } else {
        SiftDown(slot);
    }
}

void OpenList::Clear() {
    // Each node is marked off the list so later Contains checks stay false; entry numbering
    // restarts.
    for (uint32_t i = 0; i < count_; ++i) items_[i]->openSlot = kNotOnOpenList;
    count_ = 0;
    nextEntry_ = 0;
}

// Parents slide down into the hole, and the node is placed once where the climb stops.
void OpenList::SiftUp(uint32_t slot) {
    Node* node = items_[slot];
    while (slot > 0) {
        const uint32_t parent = (slot - 1) / 2;
        if (!Before(node, items_[parent])) break;
        Place(slot, items_[parent]);
        slot = parent;
    }
    Place(slot, node);
}

void OpenList::SiftDown(uint32_t slot) {
    Node* node = items_[slot];
    for (;;) {
        // The child index is computed in 64 bits so 2 × slot + 1 cannot wrap for large slots.
        const uint64_t left = uint64_t{2} * slot + 1;
        if (left >= count_) break;
        uint32_t child = static_cast<uint32_t>(left);
        if (child + 1 < count_ && Before(items_[child + 1], items_[child])) ++child;
        if (!Before(items_[child], node)) break;
        Place(slot, items_[child]);
        slot = child;
    }
    Place(slot, node);
}
