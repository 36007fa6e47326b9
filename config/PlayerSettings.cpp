#include "config/PlayerSettings.h"

#include "config/ConfigScan.h"
#include "config/TextReader.h"

namespace vx {

namespace {

// Indices into PlayerKeywords.
enum : std::size_t { kUpr, kFtr, kNdl, kFvt, kJmp, kCen, kGrv, kSkr };

void ReadFloat(vx::TextReader& reader, float& out) { out = static_cast<float>(reader.ReadReal()); }

void ReadVector(vx::TextReader& reader, Vec3f& out) {
    ReadFloat(reader, out.X);
    ReadFloat(reader, out.Y);
    ReadFloat(reader, out.Z);
}

}  // namespace

void ReadPlayerSettings(const std::string& fileName, PlayerSettings& settings) {
    vx::ConfigScanRules rules;
    rules.Keywords = PlayerKeywords.data();
    rules.KeywordCount = PlayerKeywords.size();
    rules.KeywordLength = 7;
    rules.DropSeparator = false;
    rules.SkipMissingFile = false;
    rules.SkipLineAfterValues = true;
    vx::ScanConfigFile(fileName, rules, [&](std::size_t index, vx::TextReader& reader) {
        switch (index) {
            case kUpr: ReadFloat(reader, settings.Elasticity); break;
            case kFtr: ReadFloat(reader, settings.Friction); break;
            case kNdl: ReadFloat(reader, settings.ProbeDepth); break;
            case kFvt: ReadFloat(reader, settings.PushOut); break;
            case kJmp: ReadVector(reader, settings.JumpImpulse); break;
            case kCen: ReadVector(reader, settings.Position); break;
            case kGrv: ReadVector(reader, settings.Gravity); break;
            case kSkr:
                ReadFloat(reader, settings.AirSpeed);
                ReadFloat(reader, settings.GroundSpeed);
                break;
        }
    });
}

}  // namespace vx
