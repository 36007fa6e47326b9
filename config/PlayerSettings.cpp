/*
 * Overrides the pre-filled settings of the player body with the values found in the configuration
 * file. The scan hands over the index of the matched keyword, and its case reads one, two or three
 * reals straight into the fields. The start view and the step height are checked only after they
 * are stored.
 */
#include "config/PlayerSettings.h"

#include <cmath>
#include <cstdio>

#include "config/ConfigScan.h"
#include "config/TextReader.h"
#include "platform/base/error.h"

namespace vx {

namespace {

// Indices into PlayerKeywords.
enum : std::size_t { kUpr, kFtr, kNdl, kFvt, kJmp, kCen, kGrv, kSkr, kVew, kStp };

void ReadFloat(vx::TextReader& reader, float& out) { out = static_cast<float>(reader.ReadReal()); }

// Reads in the order X, Y, Z; if one does not convert, the components before it are already
// replaced.
void ReadVector(vx::TextReader& reader, Vec3f& out) {
    ReadFloat(reader, out.X);
    ReadFloat(reader, out.Y);
    ReadFloat(reader, out.Z);
}

// Gives six significant digits at most, so 1234567 appears in an error text as 1.23457e+06.
std::string Real(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

void CheckStartView(const PlayerSettings& s) {
    if (!std::isfinite(s.StartHeading) || !std::isfinite(s.StartPitch))
        throw vx::VxError("Invalid player setting: set_vew " + Real(s.StartHeading) + " " +
                          Real(s.StartPitch) + " (finite angles in degrees: heading, pitch)");
}

// The text names kMaxStepHeight.
void CheckStepHeight(const PlayerSettings& s) {
    // The negated range test also refuses NaN, which fails both comparisons; 0 and kMaxStepHeight
    // themselves pass.
    if (!(s.StepHeight >= 0 && s.StepHeight <= kMaxStepHeight))
        throw vx::VxError("Invalid player setting: set_stp " + Real(s.StepHeight) +
                          " (a step height of 0 to 1000000 world units)");
}

}  // namespace

void ReadPlayerSettings(const std::string& fileName, PlayerSettings& settings) {
    vx::ConfigScanRules rules;
    rules.Keywords = PlayerKeywords.data();
    rules.KeywordCount = PlayerKeywords.size();
    // Must equal the length of the keywords: with 8, the text read from "set_upr 2" would include
    // the blank and match nothing.
    rules.KeywordLength = 7;
    // Dropping a character here would damage a value that follows directly: "set_upr2.5" would
    // lose its 2.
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
            case kVew:
                ReadFloat(reader, settings.StartHeading);
                ReadFloat(reader, settings.StartPitch);
                CheckStartView(settings);
                break;
            case kStp:
                ReadFloat(reader, settings.StepHeight);
                CheckStepHeight(settings);
                break;
        }
    });
}

}  // namespace vx
