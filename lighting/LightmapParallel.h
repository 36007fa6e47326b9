#pragma once
// Baking many lightmaps on all cores while handing them over in order, on the
// calling thread (the thread that owns the OpenGL context and uploads).
#include <cstddef>
#include <functional>

#include "lighting/Lightmap.h"

namespace vx {

struct OrderedBakeOptions {
    unsigned Threads = 0;         // worker threads; 0: one per hardware thread, at least 1
    std::size_t Window = 256;     // images baked but not yet taken, at most (memory bound)
    std::size_t Batch = 8;        // indices a worker claims at once
    std::size_t MinParallel = 32; // fewer items are baked on the calling thread alone
};

// Calls bake(i, image) for every i in [0, count) on worker threads and
// take(i, image) on the calling thread for i = 0, 1, 2, ... in order, each
// once. While the next image is not ready the calling thread bakes too,
// instead of waiting. bake fills an image that may hold an earlier item's
// data (its buffers are reused, so baking allocates little); take may read it
// or move from it. At most Window images are held at once, so memory stays
// bounded whatever count is; all are freed before BakeInOrder returns.
//
// bake runs on several threads at once and must only read shared data. An
// exception from bake(k) reaches the caller after take has seen 0..k-1,
// exactly as in a plain loop; an exception from take ends the run at once.
// Either way every worker is joined before BakeInOrder returns or throws.
void BakeInOrder(std::size_t count, const std::function<void(std::size_t, LightmapImage&)>& bake,
                 const std::function<void(std::size_t, LightmapImage&)>& take,
                 const OrderedBakeOptions& options = {});

}  // namespace vx
