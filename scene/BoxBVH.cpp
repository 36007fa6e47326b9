/*
 * Builds a binary tree over boxes by splitting them at the median of their centres, and hashes the
 * result. Build never moves the boxes: it permutes an index array, and each job on an explicit
 * stack owns one contiguous range of it and one node already allocated. Leaves copy their range
 * into two parallel arrays, item numbers and boxes, which Query reads by the same slot.
 * ContentHash chains HashBytes over the array sizes and then the arrays' bytes.
 */
#include "scene/BoxBVH.h"

#include <algorithm>
#include <numeric>

namespace vx {

namespace {

FloatBox Union(const FloatBox& A, const FloatBox& B) {
    FloatBox R;
    for (int c = 0; c < 3; ++c) {
        R.Lo[c] = std::min(A.Lo[c], B.Lo[c]);
        R.Hi[c] = std::max(A.Hi[c], B.Hi[c]);
    }
    return R;
}

// Centre doubled (no rounding worries: only the order matters).
inline double Centre2(const FloatBox& B, int c) { return double(B.Lo[c]) + double(B.Hi[c]); }

}  // namespace

void BoxBVH::Build(const std::vector<FloatBox>& Boxes, const std::vector<uint32_t>& Ids,
                   int LeafSize) {
    Nodes.clear();
    Items.clear();
    ItemBoxes.clear();
    if (Boxes.empty()) return;
    if (LeafSize < 1) LeafSize = 1;

    std::vector<uint32_t> Order(Boxes.size());
    std::iota(Order.begin(), Order.end(), 0u);
    // The doubled centres, worked out once rather than at every comparison.
    std::vector<double> Centres(3 * Boxes.size());
    for (std::size_t k = 0; k < Boxes.size(); ++k)
        for (int c = 0; c < 3; ++c) Centres[3 * k + c] = Centre2(Boxes[k], c);
    // An estimate, not a bound: 10 boxes with LeafSize 4 reserve 6 nodes, but split into 5 + 5 and
    // then 2 + 3 twice, which makes 7.
    Nodes.reserve(2 * (Boxes.size() / std::size_t(LeafSize) + 1));
    Items.reserve(Boxes.size());
    ItemBoxes.reserve(Boxes.size());

    struct Job {
        uint32_t NodeIndex, Begin, End;
    };
    std::vector<Job> Jobs;
    Nodes.push_back(Node{});
    Jobs.push_back({0, 0, uint32_t(Boxes.size())});
    while (!Jobs.empty()) {
        const Job J = Jobs.back();
        Jobs.pop_back();
        // Starts from the range's first box, since a default FloatBox is the point at the origin
        // and would stretch the bounds to it.
        FloatBox Bounds = Boxes[Order[J.Begin]];
        double CLo[3], CHi[3];
        for (int c = 0; c < 3; ++c) CLo[c] = CHi[c] = Centres[3 * std::size_t(Order[J.Begin]) + c];
        for (uint32_t k = J.Begin + 1; k < J.End; ++k) {
            const FloatBox& B = Boxes[Order[k]];
            Bounds = Union(Bounds, B);
            const double* C = &Centres[3 * std::size_t(Order[k])];
            for (int c = 0; c < 3; ++c) {
                CLo[c] = std::min(CLo[c], C[c]);
                CHi[c] = std::max(CHi[c], C[c]);
            }
        }
        Nodes[J.NodeIndex].Box = Bounds;
        const uint32_t Count = J.End - J.Begin;
        int Axis = 0;
        for (int c = 1; c < 3; ++c)
            if (CHi[c] - CLo[c] > CHi[Axis] - CLo[Axis]) Axis = c;
        if (Count <= uint32_t(LeafSize) || CHi[Axis] == CLo[Axis]) {
            // Leaf (also when every centre coincides: no split would help).
            Node& N = Nodes[J.NodeIndex];
            N.First = uint32_t(Items.size());
            N.Count = Count;
            // nth_element leaves each side in unspecified order; sorting makes a leaf's items
            // ascend by box index.
            std::sort(Order.begin() + J.Begin, Order.begin() + J.End);
            for (uint32_t k = J.Begin; k < J.End; ++k) {
                Items.push_back(Ids.empty() ? Order[k] : Ids[Order[k]]);
                ItemBoxes.push_back(Boxes[Order[k]]);
            }
            continue;
        }
        // Count is at least 2 here, so neither half is empty: 5 items split into 2 and 3.
        const uint32_t Mid = J.Begin + Count / 2;
        std::nth_element(Order.begin() + J.Begin, Order.begin() + Mid, Order.begin() + J.End,
                         [&](uint32_t A, uint32_t B) {
                             const double CA = Centres[3 * std::size_t(A) + Axis];
                             const double CB = Centres[3 * std::size_t(B) + Axis];
                             // Ties go to the lower index, so which items fall on each side
                             // depends on the input alone.
                             return CA < CB || (CA == CB && A < B);
                         });
        // Siblings are adjacent, so First alone locates both. Nodes are reached by index because
        // these appends may reallocate the array.
        const uint32_t Left = uint32_t(Nodes.size());
        Nodes[J.NodeIndex].First = Left;
        Nodes[J.NodeIndex].Count = 0;
        Nodes.push_back(Node{});
        Nodes.push_back(Node{});
        // The right half is pushed first so the left is popped first, filling Items from left to
        // right, the order Query visits.
        Jobs.push_back({Left + 1, Mid, J.End});
        Jobs.push_back({Left, J.Begin, Mid});
    }
    // Median splits leave leaves of LeafSize / 2 and up: the nodes may have
    // outgrown the reserve, and kept trees should not hold spare room.
    Nodes.shrink_to_fit();
}

}  // namespace vx

namespace vx {

uint64_t HashBytes(uint64_t Seed, const void* Data, std::size_t Size) {
    // FNV-1a, 64 bits.
    const unsigned char* P = static_cast<const unsigned char*>(Data);
    uint64_t H = Seed;
    for (std::size_t i = 0; i < Size; ++i) {
        H ^= P[i];
        H *= 0x100000001b3ull;
    }
    return H;
}

uint64_t BoxBVH::ContentHash(uint64_t Seed) const {
    static_assert(sizeof(Node) == sizeof(FloatBox) + 8, "nodes hashed as bytes must have no padding");
    uint64_t H = Seed;
    const uint64_t Sizes[3] = {Nodes.size(), Items.size(), ItemBoxes.size()};
    // Chained calls hash like one run of bytes, so the sizes mark where each array ends.
    H = HashBytes(H, Sizes, sizeof Sizes);
    H = HashBytes(H, Nodes.data(), Nodes.size() * sizeof(Node));
    H = HashBytes(H, Items.data(), Items.size() * sizeof(uint32_t));
    return HashBytes(H, ItemBoxes.data(), ItemBoxes.size() * sizeof(FloatBox));
}

}  // namespace vx
