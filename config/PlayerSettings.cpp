#include "config/PlayerSettings.h"

#include "config/ConfigScan.h"
#include "config/TextReader.h"

namespace {

// Indices into PlayerKeywords.
enum : std::size_t { kUpr, kFtr, kNdl, kFvt, kJmp, kCen, kGrv, kSkr };

void ReadFloat(vx::TextReader& reader, float& out) { out = static_cast<float>(reader.ReadReal()); }

void ReadVector(vx::TextReader& reader, TVector3f& out) {
    ReadFloat(reader, out.X);
    ReadFloat(reader, out.Y);
    ReadFloat(reader, out.Z);
}

}  // namespace

void ReadPlayerSettings(const std::string& FileName, PlayerSettings& Settings) {
    vx::ConfigScanRules rules;
    rules.Keywords = PlayerKeywords.data();
    rules.KeywordCount = PlayerKeywords.size();
    rules.KeywordLength = 7;
    rules.DropSeparator = false;
    rules.SkipMissingFile = false;
    rules.SkipLineAfterValues = true;
    vx::ScanConfigFile(FileName, rules, [&](std::size_t index, vx::TextReader& reader) {
        switch (index) {
            case kUpr: ReadFloat(reader, Settings.Elasticity); break;
            case kFtr: ReadFloat(reader, Settings.Friction); break;
            case kNdl: ReadFloat(reader, Settings.ProbeDepth); break;
            case kFvt: ReadFloat(reader, Settings.PushOut); break;
            case kJmp: ReadVector(reader, Settings.JumpImpulse); break;
            case kCen: ReadVector(reader, Settings.Position); break;
            case kGrv: ReadVector(reader, Settings.Gravity); break;
            case kSkr:
                ReadFloat(reader, Settings.AirSpeed);
                ReadFloat(reader, Settings.GroundSpeed);
                break;
        }
    });
}
