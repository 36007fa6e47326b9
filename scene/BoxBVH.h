#pragma once
// BoxBVH: a static bounding-volume hierarchy over axis-aligned float boxes.
// Built once from a list of boxes (item i is boxes[i]); a query walks every
// node whose box the caller's test accepts and hands each item of the leaves
// it reaches to a visitor. The tree only narrows down: which items are really
// wanted is the visitor's decision, so a conservative node test is enough
// for a conservative result.
//
// Boxes are closed intervals per axis (Lo <= Hi). Boxes with NaN bounds must
// not be given: a NaN would make the node tests meaningless.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

// FNV-1a of Size bytes at Data, continuing from Seed (0xcbf29ce484222325
// to start).
uint64_t HashBytes(uint64_t Seed, const void* Data, std::size_t Size);

struct FloatBox {
    float Lo[3] = {0, 0, 0};
    float Hi[3] = {0, 0, 0};
};

class BoxBVH {
public:
    // Replaces the tree. Item k is Boxes[k], reported as ids[k] (as k when
    // ids is empty; otherwise ids has one entry per box). Leaves hold at most
    // LeafSize items.
    void Build(const std::vector<FloatBox>& Boxes, const std::vector<uint32_t>& Ids = {},
               int LeafSize = 4);

    bool Empty() const { return Nodes.empty(); }
    std::size_t ItemCount() const { return Items.size(); }
    std::size_t NodeCount() const { return Nodes.size(); }
    std::size_t MemoryBytes() const {
        return Nodes.capacity() * sizeof(Node) + Items.capacity() * sizeof(uint32_t) +
               ItemBoxes.capacity() * sizeof(FloatBox);
    }
    // A hash of the tree's contents (nodes, items and their boxes, bit for
    // bit, not the spare capacity), continuing from Seed: equal trees hash
    // alike, so tests can tell that two builds made the same tree.
    uint64_t ContentHash(uint64_t Seed) const;

    // NodeTest(const FloatBox&) -> bool decides whether a node (or an item's
    // own box) is worth entering; Visit(uint32_t item, const FloatBox& box) is
    // called for every item whose own box passes NodeTest too, in the tree's
    // order (ascending within a leaf when the ids ascend).
    template <class NodeTest, class Visit>
    void Query(NodeTest&& Test, Visit&& VisitItem) const {
        if (Nodes.empty() || !Test(Nodes[0].Box)) return;
        // Nodes on the stack have passed the test; children are tested
        // before they are pushed. Depth is bounded by the median split: 64
        // entries hold any tree of up to 2^63 items.
        uint32_t Stack[64];
        int Top = 0;
        Stack[Top++] = 0;
        while (Top > 0) {
            const Node& N = Nodes[Stack[--Top]];
            if (N.Count > 0) {
                for (uint32_t k = N.First; k < N.First + N.Count; ++k)
                    if (Test(ItemBoxes[k])) VisitItem(Items[k], ItemBoxes[k]);
                continue;
            }
            const bool Right = Test(Nodes[N.First + 1].Box);
            const bool Left = Test(Nodes[N.First].Box);
            if (Right) Stack[Top++] = N.First + 1;
            if (Left) Stack[Top++] = N.First;
        }
    }

private:
    struct Node {
        FloatBox Box;
        uint32_t First = 0;  // leaf: first slot in Items; inner: index of the left child
        uint32_t Count = 0;  // leaf: number of items; 0 for an inner node
    };
    std::vector<Node> Nodes;
    std::vector<uint32_t> Items;      // item numbers (or ids) in leaf order
    std::vector<FloatBox> ItemBoxes;  // their boxes, in the same order
};

}  // namespace vx
