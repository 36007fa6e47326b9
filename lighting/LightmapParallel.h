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

// Calls Bake(i, image) for every i in [0, Count) on worker threads and
// Take(i, image) on the calling thread for i = 0, 1, 2, ... in order, each
// once. While the next image is not ready the calling thread bakes too,
// instead of waiting. Bake fills an image that may hold an earlier item's
// data (its buffers are reused, so baking allocates little); Take may read it
// or move from it. At most Window images are held at once, so memory stays
// bounded whatever Count is; all are freed before BakeInOrder returns.
//
// Bake runs on several threads at once and must only read shared data. An
// exception from Bake(k) reaches the caller after Take has seen 0..k-1,
// exactly as in a plain loop; an exception from Take ends the run at once.
// Either way every worker is joined before BakeInOrder returns or throws.
void BakeInOrder(std::size_t count, const std::function<void(std::size_t, LightmapImage&)>& bake,
                 const std::function<void(std::size_t, LightmapImage&)>& take,
                 const OrderedBakeOptions& options = {});

}  // namespace vx
