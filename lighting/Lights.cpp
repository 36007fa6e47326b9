#include "lighting/Lights.h"

#include "config/TextReader.h"
#include "platform/base/error.h"
#include "platform/base/files.h"

namespace vx {

namespace {

void ReadLights(LightList& list, vx::TextReader& reader) {
    // The count is 16-bit: a negative one or one beyond 65535 is refused
    // before anything is sized from it.
    const int32_t count = reader.ReadInteger();
    vx::CheckLevelCount(count, "lights", reader.FileName());
    list.Count = static_cast<uint16_t>(count);
    reader.ReadLn();
    list.Positions.assign(list.Count, Vec3f{});
    list.Params.assign(list.Count, LightParams{});
    // Past the end of the file every value reads as 0: missing lights sit at
    // the origin with no intensity and add nothing.
    for (std::size_t i = 0; i < list.Count; ++i) {
        Vec3f& p = list.Positions[i];
        p.X = static_cast<float>(reader.ReadReal());
        p.Y = static_cast<float>(reader.ReadReal());
        p.Z = static_cast<float>(reader.ReadReal());
        list.Params[i].Intensity = static_cast<float>(reader.ReadReal());
        list.Params[i].Falloff = static_cast<float>(reader.ReadReal());
        reader.ReadLn();
    }
}

}  // namespace

void LightList::LoadFromFile(const std::string& fileName) {
    vx::TextReader reader(fileName);
    try {
        ReadLights(*this, reader);
    } catch (vx::VxError& e) {
        reader.AddPlace(e);  // where in the list the read stopped
        throw;
    }
    reader.Close();
}

}  // namespace vx
