#include "lighting/Lights.h"

#include "config/TextReader.h"

namespace vx {

void LightList::LoadFromFile(const std::string& fileName) {
    vx::TextReader reader(fileName);
    // Only the low 16 bits of the count are kept: 65537 lights read as 1,
    // -1 as 65535.
    Count = static_cast<uint16_t>(static_cast<uint32_t>(reader.ReadInteger()));
    reader.ReadLn();
    Positions.assign(Count, Vec3f{});
    Params.assign(Count, LightParams{});
    // Past the end of the file every value reads as 0: missing lights sit at
    // the origin with no intensity and add nothing.
    for (std::size_t i = 0; i < Count; ++i) {
        Vec3f& p = Positions[i];
        p.X = static_cast<float>(reader.ReadReal());
        p.Y = static_cast<float>(reader.ReadReal());
        p.Z = static_cast<float>(reader.ReadReal());
        Params[i].Intensity = static_cast<float>(reader.ReadReal());
        Params[i].Falloff = static_cast<float>(reader.ReadReal());
        reader.ReadLn();
    }
    reader.Close();
}

}  // namespace vx
