#pragma once
// LightList: the point lights of the level, used once at startup to bake the
// lightmaps. File "ligths.txt": a count (0 to 65535; another stops the load), then per light
// X Y Z Intensity Falloff (five reals, then the rest of the line skipped).
// Missing lights at the end of the file read as zeros.
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/Types.h"

namespace vx {

struct LightParams {
    float Intensity = 0;  // contribution at distance 0, on the 0..255 scale
    float Falloff = 0;    // drop per world unit of distance
};

class LightList {
public:
    uint16_t Count = 0;
    std::vector<Vec3f> Positions;
    std::vector<LightParams> Params;

    void LoadFromFile(const std::string& fileName);
};

}  // namespace vx
