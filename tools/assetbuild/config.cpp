/*
 * Composes the text of the settings file in memory, for the asset builder to write out. Key
 * bindings, video and lighting settings are fixed text, while the player's physics, start view and
 * step height are filled in from the tuning struct passed in. The blocks are appended to one
 * stream in file order, each after the prose that explains it.
 */
#include "tools/assetbuild/config.h"

#include <sstream>

namespace assets {

using vx::levelgen::Num;

// The result depends only on p and the literals below, so a changed key or video default is edited
// here, while a changed player value belongs in PlayerTuning.
std::string ConfigText(const PlayerTuning& p) {
    // Joins the components with single blanks in X, Y, Z order, the order in which the prose lists
    // them.
    auto vec = [](const Vec3& v) { return Num(v.X) + " " + Num(v.Y) + " " + Num(v.Z); };
    std::ostringstream o;
    // One literal runs down to the semicolon, so each piece needs its own \n or two lines of the
    // file would merge. The prose spells out the word "slash" because the character itself would
    // start a setting.
    o << "VX engine settings. A setting is a slash, its keyword and its value;\n"
         "everything else in this file is free text.\n"
         "\n"
         "Keys: a slash, the 8-letter keyword, one blank, then the key itself or\n"
         "# and its code. Held keys use key codes (letters in upper case, 32 space),\n"
         "typed commands compare the typed character (27 Escape).\n"
         "/GO_VPRED W\n"
         "/GO_NAZAD S\n"
         "/ST_VLEVO A\n"
         "/ST_VPRVO D\n"
         "/BN_PREJK #32\n"
         "/SV_GRAVT G\n"
         "/VX_CLOSE #27\n"
         "/ST_FOV_U ]\n"
         "/ST_FOV_D [\n"
         "/SV_SKRSH P\n"
         "/CH_ClPON C\n"
         "/ST_OGRUP =\n"
         "/ST_OGRDW -\n"
         "/ST_INAIR F\n"
         "/ST_NPNUL X\n"
         "/ST_TRENI T\n"
         "/SH_HELPK H\n"
         "Back to the start (position, view, standing still):\n"
         "/VX_RSPWN R\n"
         "\n"
         "Video: lightmap filters (9729 linear, 9987 linear mipmap linear), world\n"
         "units per lightmap texel, lightmaps and textures on (1) or off (0),\n"
         "texture filters, display mode (kept, not used), lightmaps drawn from\n"
         "packed atlas pages (1) or one texture per triangle (0), atlas batches sent\n"
         "from vertex arrays (1) or vertex by vertex (0), and of those arrays only\n"
         "what the view's frustum holds (2), also only what nearer walls do not hide\n"
         "(1: occlusion queries, worth it on big levels) or everything (0).\n"
         "/SET_MAGL 9729\n"
         "/SET_MINL 9987\n"
         "/SET_KSJL 8\n"
         "/ENB_LGMP 1\n"
         "/ENB_TXMP 1\n"
         "/SET_MAGF 9729\n"
         "/SET_MINF 9987\n"
         "/SET_DEVM 1280 720 32\n"
         "/ENB_ATLS 1\n"
         "/ENB_VBOS 1\n"
         "/ENB_CULL 2\n"
         "\n"
         "Lighting baked into the lightmaps: shadows (1) or light through walls (0),\n"
         "samples per texel side (2: four a texel, smoother edges), light radius in\n"
         "world units (soft shadows; 0: sharp), ambient occlusion in corners (1).\n"
         "/ENB_SHDW 1\n"
         "/SET_SMPL 2\n"
         "/SET_LRAD 8\n"
         "/ENB_AOCC 1\n"
         "\n"
         "The baked lightmaps kept in lightmaps.vxl beside this file and read back\n"
         "at the next start while the level, its lights and these settings stay as\n"
         "they are (1: a quick start), or baked at every start (0).\n"
         "/ENB_LMCF 1\n"
         "\n"
         "The overlay's lines over a dark band that keeps them readable on bright\n"
         "walls (1) or straight over the picture (0).\n"
         "/ENB_HUDB 1\n"
         "\n"
         "Player body, per drawn frame: elasticity, friction, probe depth, push-out,\n"
         "jump impulse x y z, start position x y z, gravity x y z (positive z pulls\n"
         "down), speeds in the air and on the ground.\n";
    // From here to set_skr the lines follow the order in which the prose above names the values;
    // move both together.
    o << "/set_upr " << Num(p.Elasticity) << "\n";
    o << "/set_ftr " << Num(p.Friction) << "\n";
    o << "/set_ndl " << Num(p.ProbeDepth) << "\n";
    o << "/set_fvt " << Num(p.PushOut) << "\n";
    o << "/set_jmp " << vec(p.JumpImpulse) << "\n";
    o << "/set_cen " << vec(p.Start) << "\n";
    o << "/set_grv " << vec(p.Gravity) << "\n";
    // Air comes first, then ground. With the defaults, 0.6 gained per frame against friction 0.8
    // settles at 0.6 / (1 - 0.8) = 3 units a frame.
    o << "/set_skr " << Num(p.AirSpeed) << " " << Num(p.GroundSpeed) << "\n";
    o << "\n"
         "The view at the start, heading and pitch in degrees (heading 0 looks\n"
         "north along +Y, 90 east; pitch 0 looks straight down, -90 level), and\n"
         "the highest ledge the ball steps up onto while walking (0: none).\n";
    // Heading precedes pitch. The default pitch of -80 is 10 degrees short of level (-90), so the
    // view tilts slightly downwards.
    o << "/set_vew " << Num(p.StartHeading) << " " << Num(p.StartPitch) << "\n";
    o << "/set_stp " << Num(p.StepHeight) << "\n";
    return o.str();
}

}  // namespace assets
