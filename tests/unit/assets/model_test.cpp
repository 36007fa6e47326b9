// The sample model that `vxassets --model DIR` writes for trying out the model
// import: a room in metres, Y up, as OBJ (with MTL) and as glTF (JSON and
// buffer), with PNG textures. The files are read here with readers of their
// own, not the asset builder's code: every index must be valid, every
// polygon must face the side it is seen from, both formats must hold the same
// triangles (glTF with v flipped, parts placed by their nodes), the textures
// must decode and look different, and a second run must give the same bytes.
//
// The test runs the built vxassets, found next to the test program's build
// (<build>/tests/test_assets runs <build>/vxassets) or named by VX_ASSETS.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The PNG decoder, compiled into this file alone (all of it static).
#include <stb_image.h>

#include "tests/support/TempDir.h"

namespace vx {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::ReadFileBytes;
using test::TempDir;

constexpr int kTextureSize = 128;  // the size vxassets states for its textures
// Kept in alphabetical order, because the directory listing is sorted before it is compared with
// this list. A new output file must go in at its sorted place.
const char* const kFiles[] = {"crate.png", "floor.png", "room.bin", "room.gltf",
                              "room.mtl",  "room.obj",  "wall.png"};

// An empty VX_ASSETS counts as unset. The fallback goes through /proc, so it needs Linux: from
// <build>/tests/test_assets the first parent_path gives <build>/tests, the second <build>.
std::string AssetsPath() {
    if (const char* env = std::getenv("VX_ASSETS"); env && *env) return env;
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "vxassets").string();
}

// Runs `vxassets --model dir`, output to files in dir; the exit status, -1
// when it did not exit normally.
int RunModelWriter(const std::string& dir) {
    // Both strings are built before the fork, so the child has nothing to do but make system calls
    // on finished text.
    const std::string tool = AssetsPath();
    // The log lands beside dir, as "model.log" next to "model". Inside it, the log would show up
    // in the directory listing that must equal kFiles.
    const std::string log = dir + ".log";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves with _exit, not exit, so that it neither flushes output buffers copied
        // from the test program nor runs its exit handlers. Status 127 follows the shell's habit
        // for a command that could not be run.
        if (out < 0) _exit(127);
        dup2(out, 1);
        dup2(out, 2);
        // The argument list is variadic, so the closing null needs its pointer type spelled out.
        // On success execl does not return; the _exit after it is reached when the tool could not
        // be started.
        execl(tool.c_str(), tool.c_str(), "--model", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // The test for a failed fork must come first: waitpid with -1 would wait for any child instead
    // of reporting the failure.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Doubles, so that values read as text from the OBJ file and floats from the glTF buffer can be
// compared without losing digits here.
struct V3 {
    double X = 0, Y = 0, Z = 0;
};
V3 operator+(const V3& a, const V3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
V3 operator-(const V3& a, const V3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
V3 operator*(const V3& a, double s) { return {a.X * s, a.Y * s, a.Z * s}; }
double Dot(const V3& a, const V3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
V3 Cross(const V3& a, const V3& b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
// Serves messages and also the edge keys of the facing test, so the format matters: two joined
// points contain ")(" exactly at their seam. The stream's default of six significant digits makes
// corners that agree that far count as one.
std::string Text(const V3& v) {
    std::ostringstream s;
    s << "(" << v.X << ", " << v.Y << ", " << v.Z << ")";
    return s.str();
}

// One corner of a triangle: position and texture coordinates, OBJ's v.
struct Corner {
    V3 P;
    double U = 0, V = 0;
};
using Triangle = std::array<Corner, 3>;

// ---------------------------------------------------------------------------
// OBJ and MTL, as far as the model uses them.

struct ObjPolygon {
    // The names given by the last "o" and "usemtl" lines before the face.
    std::string Object, Material;
    std::vector<std::array<int, 2>> Corners;  // v and vt, one-based as written
};

// Points and texture coordinates stay in file order, because faces refer to them by position.
// Faults collects offending lines instead of stopping the reader, so a test can show them together
// by comparing the list with an empty one.
struct ObjFile {
    std::string MtlLib;
    std::vector<V3> V;
    std::vector<std::array<double, 2>> Vt;
    std::vector<std::string> Objects;
    std::vector<ObjPolygon> Polygons;
    std::vector<std::string> Faults;  // lines that are not as the model writes them

    // Turns the one-based number of the file into a vector index: corner number 1 is V[0]. There
    // is no range check, so the number must lie between 1 and the size of V; CornerAt asks the
    // same of Vt.
    V3 At(const ObjPolygon& p, std::size_t k) const { return V[std::size_t(p.Corners[k][0] - 1)]; }
    Corner CornerAt(const ObjPolygon& p, std::size_t k) const {
        const auto& t = Vt[std::size_t(p.Corners[k][1] - 1)];
        return {At(p, k), t[0], t[1]};
    }
};

// Reads line by line with a current object and material that apply to the faces after them, until
// another "o" or "usemtl" line replaces them.
ObjFile ReadObj(const std::string& text) {
    ObjFile obj;
    std::istringstream in(text);
    std::string object, material;
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string key;
        // Blank lines, comments and smoothing groups carry nothing these tests use.
        if (!(l >> key) || key[0] == '#' || key == "s") continue;
        if (key == "mtllib") {
            l >> obj.MtlLib;
        } else if (key == "o") {
            l >> object;
            obj.Objects.push_back(object);
        } else if (key == "usemtl") {
            l >> material;
        } else if (key == "v") {
            V3 p;
            if (!(l >> p.X >> p.Y >> p.Z)) obj.Faults.push_back(line);
            // The point is stored even when its line was faulty. Dropping it would shift the
            // numbers of the points after it and turn one bad line into many wrong polygons.
            obj.V.push_back(p);
        } else if (key == "vt") {
            std::array<double, 2> t{};
            if (!(l >> t[0] >> t[1])) obj.Faults.push_back(line);
            obj.Vt.push_back(t);
        } else if (key == "f") {
            ObjPolygon p{object, material, {}};
            for (std::string c; l >> c;) {
                int v = 0, vt = 0;
                char slash = 0, end = 0;
                std::istringstream cs(c);
                // Accepts just the form "12/7". "12" fails for want of a slash, "12//7" because a
                // second slash is no number, and "12/7/3" because a character is left over after
                // the 7.
                if (!(cs >> v >> slash >> vt) || slash != '/' || cs >> end)
                    obj.Faults.push_back(line);
                p.Corners.push_back({v, vt});
            }
            obj.Polygons.push_back(p);
        } else {
            // Anything else is a fault, normals ("vn") included: the reader covers what the model
            // writes, and a new kind of line has to be added here first.
            obj.Faults.push_back(line);
        }
    }
    return obj;
}

// Material name -> texture file (map_Kd).
std::map<std::string, std::string> ReadMtl(const std::string& text) {
    std::map<std::string, std::string> textures;
    std::istringstream in(text);
    std::string material;
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string key;
        l >> key;
        if (key == "newmtl") {
            l >> material;
            // The bare lookup creates the entry. A material without a picture thus appears with an
            // empty file name and makes the comparison of the whole map fail, instead of going
            // unnoticed.
            textures[material];
        } else if (key == "map_Kd") {
            l >> textures[material];
        }
    }
    return textures;
}

// Newell normal of a polygon (length twice its area).
V3 Normal(const std::vector<V3>& p) {
    V3 n;
    // Sums one term per edge, with the last corner joined to the first. For (0,0,0), (0,0,1),
    // (1,0,1), (1,0,0) only the third edge adds to Y, (1 - 0) * (1 + 1) = 2, giving (0, 2, 0): it
    // points up, and its length is twice the area of 1. Reversing the corners flips the sign.
    for (std::size_t i = 0; i < p.size(); ++i) {
        const V3& a = p[i];
        const V3& b = p[(i + 1) % p.size()];
        n = n + V3{(a.Y - b.Y) * (a.Z + b.Z), (a.Z - b.Z) * (a.X + b.X), (a.X - b.X) * (a.Y + b.Y)};
    }
    return n;
}

// ---------------------------------------------------------------------------
// glTF.

std::size_t ComponentSize(int componentType) {
    // The codes glTF shares with OpenGL: signed and unsigned byte, signed and unsigned short,
    // unsigned int, float. The result is in bytes, and 0 marks an unknown code, which the callers
    // turn into a failure.
    switch (componentType) {
        case 5120:
        case 5121:
            return 1;
        case 5122:
        case 5123:
            return 2;
        case 5125:
        case 5126:
            return 4;
        default:
            return 0;
    }
}

// How many numbers make up one element. A type not in the table gives 0, which the accessor test
// rejects.
std::size_t Components(const std::string& type) {
    const std::map<std::string, std::size_t> n = {
        {"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
    const auto it = n.find(type);
    return it == n.end() ? 0 : it->second;
}

// An accessor's values as doubles, read little-endian from the buffer
// (float, unsigned short or unsigned int components).
std::vector<double> AccessorValues(const Json& gltf, const std::string& bin, const Json& index) {
    const Json& a = gltf["accessors"][index.get<std::size_t>()];
    const Json& view = gltf["bufferViews"][a["bufferView"].get<int>()];
    const int type = a["componentType"].get<int>();
    const std::size_t size = ComponentSize(type);
    // Counts single numbers, not elements: 24 VEC3 elements are 72 values.
    const std::size_t n = a["count"].get<std::size_t>() * Components(a["type"]);
    // The view's offset is counted from the start of the buffer and the accessor's from the start
    // of the view, so they add up. Either may be left out, which means 0.
    const std::size_t start =
        view.value("byteOffset", std::size_t(0)) + a.value("byteOffset", std::size_t(0));
    // Checked before the first byte is read. Values are taken one straight after another, so the
    // accessor's data must be tightly packed. GoogleTest reports the exception as a failure of the
    // running test.
    if (size == 0 || start + n * size > bin.size())
        throw std::runtime_error("accessor " + index.dump() + " reaches past the buffer");
    std::vector<double> values;
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t bits = 0;
        // Puts the first byte lowest whatever the machine's own byte order: the bytes 0x34, 0x12
        // give 0x1234, which is 4660.
        for (std::size_t k = 0; k < size; ++k)
            bits |= uint32_t(uint8_t(bin[start + i * size + k])) << (8 * k);
        if (type == 5126) {
            float f;
            // Copies the bit pattern; a conversion would turn the pattern's integer value into a
            // float instead.
            std::memcpy(&f, &bits, 4);
            values.push_back(f);
        } else {
            // A double holds every 32-bit unsigned integer exactly, so indices come through
            // unchanged.
            values.push_back(bits);
        }
    }
    return values;
}

// A node's own translation (none: zero).
V3 Translation(const Json& node) {
    if (!node.contains("translation")) return {};
    const Json& t = node["translation"];
    return {t[0].get<double>(), t[1].get<double>(), t[2].get<double>()};
}

// ---------------------------------------------------------------------------

class SampleModel : public testing::Test {
protected:
    // Runs the tool once into each of two directories for the whole suite; the tests then only
    // read the results. The different directories also show that the output does not depend on
    // where it is written.
    static void SetUpTestSuite() {
        first_ = new TempDir;
        second_ = new TempDir;
        // Without the tool both statuses stay at -1, and SetUp skips the tests before looking at
        // them. The directories exist by now, so the teardown is the same either way.
        if (!fs::exists(AssetsPath())) return;
        firstStatus_ = RunModelWriter(first_->Path("model"));
        secondStatus_ = RunModelWriter(second_->Path("model"));
    }
    static void TearDownTestSuite() {
        delete first_;
        delete second_;
    }
    // A skip or a failed ASSERT here keeps the test body from running, so the tests can count on
    // both runs having ended with status 0. On failure the tool's own log becomes the message.
    void SetUp() override {
        if (!fs::exists(AssetsPath())) GTEST_SKIP() << "vxassets is not built at " << AssetsPath();
        ASSERT_EQ(firstStatus_, 0) << ReadFileBytes(first_->Path("model.log"));
        ASSERT_EQ(secondStatus_, 0) << ReadFileBytes(second_->Path("model.log"));
    }

    // The readers below work on the first run's files; the second run matters just for the byte
    // comparison.
    static std::string File(const std::string& name) { return first_->Path("model/" + name); }
    static std::string Bytes(const std::string& name) { return ReadFileBytes(File(name)); }
    static ObjFile Obj() { return ReadObj(Bytes("room.obj")); }
    static Json Gltf() { return Json::parse(Bytes("room.gltf")); }

    static TempDir* first_;
    static TempDir* second_;
    static int firstStatus_, secondStatus_;
};

TempDir* SampleModel::first_ = nullptr;
TempDir* SampleModel::second_ = nullptr;
// The same value RunModelWriter gives for a tool that did not exit normally, so a run that never
// took place cannot pass for a success.
int SampleModel::firstStatus_ = -1;
int SampleModel::secondStatus_ = -1;

TEST_F(SampleModel, WritesItsFilesAndTheSameBytesOnASecondRun) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(first_->Path("model")))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order.
    std::sort(names.begin(), names.end());
    // Comparing whole lists catches a stray extra file as well as one that was not written.
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kFiles), std::end(kFiles)));
    for (const char* name : kFiles) {
        const std::string bytes = Bytes(name);
        EXPECT_FALSE(bytes.empty()) << name;
        // A plain == inside EXPECT_TRUE keeps a failure message short; EXPECT_EQ would print both
        // files, pictures included.
        EXPECT_TRUE(bytes == ReadFileBytes(second_->Path("model/") + name)) << name << " differs";
    }
}

TEST_F(SampleModel, ObjPolygonsUseValidIndicesAndMaterialsWithTextures) {
    const ObjFile obj = Obj();
    EXPECT_EQ(obj.Faults, std::vector<std::string>{});
    EXPECT_EQ(obj.MtlLib, "room.mtl");
    const std::map<std::string, std::string> textures = ReadMtl(Bytes(obj.MtlLib));
    EXPECT_EQ(textures, (std::map<std::string, std::string>{
                            {"crate", "crate.png"}, {"floor", "floor.png"}, {"wall", "wall.png"}}));

    std::map<std::size_t, int> bySize;  // polygons by corner count
    std::map<std::string, std::set<std::string>> materialsOf;
    for (std::size_t i = 0; i < obj.Polygons.size(); ++i) {
        const ObjPolygon& p = obj.Polygons[i];
        SCOPED_TRACE("polygon " + std::to_string(i) + " of " + p.Object);
        ++bySize[p.Corners.size()];
        materialsOf[p.Object].insert(p.Material);
        EXPECT_EQ(textures.count(p.Material), 1u) << "material " << p.Material;
        EXPECT_GE(p.Corners.size(), 3u);
        for (const auto& c : p.Corners) {
            EXPECT_GE(c[0], 1);
            EXPECT_LE(c[0], int(obj.V.size()));
            EXPECT_GE(c[1], 1);
            EXPECT_LE(c[1], int(obj.Vt.size()));
        }
    }
    EXPECT_GE(obj.Objects.size(), 4u);
    for (const std::string& object : obj.Objects)
        EXPECT_EQ(materialsOf[object].size(), 1u) << object << ": one material an object";
    // A missing size is created with count 0, so a model without quads fails the check rather than
    // throwing.
    EXPECT_GT(bySize[4], 0);  // quads
    int ngons = 0;
    for (const auto& [corners, count] : bySize)
        if (corners >= 5) ngons += count;
    EXPECT_GT(ngons, 0);

    // Every texture is an RGB PNG of the stated size, with a pattern (not one
    // flat colour) and a dominant colour of its own.
    struct Look {
        const char* material;
        bool (*dominant)(const V3& mean);  // mean red, green, blue
    };
    // Each condition asks one or two channels to lead by a margin. A floor mean of (100, 110, 140)
    // passes, since 140 is above both 100 + 30 and 110 + 15.
    const Look looks[] = {
        {"floor", [](const V3& m) { return m.Z > m.X + 30 && m.Z > m.Y + 15; }},  // grey-blue
        {"wall", [](const V3& m) { return m.X > m.Y + 50 && m.X > m.Z + 50; }},   // red-brown
        {"crate", [](const V3& m) { return m.X > m.Z + 60 && m.Y > m.Z + 60; }},  // yellow-green
    };
    std::vector<V3> means;
    for (const Look& look : looks) {
        SCOPED_TRACE(look.material);
        const std::string bytes = Bytes(textures.at(look.material));
        int w = 0, h = 0, channels = 0;
        // The final 3 makes the decoder deliver three bytes a pixel, which the loop below steps
        // by. The channels variable still reports what the file itself holds, so a picture with
        // alpha is caught by the check after this.
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                int(bytes.size()), &w, &h, &channels, 3);
        ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
        EXPECT_EQ(channels, 3);
        EXPECT_EQ(w, kTextureSize);
        EXPECT_EQ(h, kTextureSize);
        V3 sum, squares;
        for (int i = 0; i < w * h; ++i) {
            const V3 c{double(pixels[3 * i]), double(pixels[3 * i + 1]), double(pixels[3 * i + 2])};
            sum = sum + c;
            const double luma = (c.X + c.Y + c.Z) / 3;
            // Here squares is used as two plain sums: X adds up the squared brightness, Y the
            // brightness itself.
            squares.X += luma * luma, squares.Y += luma;
        }
        stbi_image_free(pixels);
        const V3 mean = sum * (1.0 / (w * h));
        const double meanLuma = squares.Y / (w * h);
        // Standard deviation as the root of the mean square less the squared mean. Half the pixels
        // at 100 and half at 140 give 14800 - 14400 = 400, so 20, which passes; one flat colour
        // gives 0.
        EXPECT_GT(std::sqrt(squares.X / (w * h) - meanLuma * meanLuma), 12) << "no pattern";
        EXPECT_TRUE(look.dominant(mean)) << "mean colour " << Text(mean);
        means.push_back(mean);
    }
    // The means were stored in the order of looks, so one index serves both. Starting b after a
    // takes each pair once. Means of (100, 110, 140) and (160, 90, 80) lie about 87 apart and
    // pass.
    for (std::size_t a = 0; a < means.size(); ++a)
        for (std::size_t b = a + 1; b < means.size(); ++b)
            EXPECT_GT(std::sqrt(Dot(means[a] - means[b], means[a] - means[b])), 80)
                << looks[a].material << " and " << looks[b].material << " look alike";
}

// Each OBJ polygon is planar and convex (so a fan triangulates it), and its
// counter-clockwise front faces where it is seen from: the floor up, the
// walls into the room, the closed objects (all sides of every edge used once
// each way) away from their middle.
TEST_F(SampleModel, ObjPolygonsFaceWhereTheyAreSeenFrom) {
    const ObjFile obj = Obj();
    ASSERT_EQ(obj.Faults, std::vector<std::string>{});
    enum Facing { Up, IntoRoom, OutOfClosedSolid };
    const std::map<std::string, Facing> facing = {
        {"Floor", Up},
        {"WallNorth", IntoRoom},
        {"WallEast", IntoRoom},
        {"WallSouth", IntoRoom},
        {"WallWest", IntoRoom},
        {"Plinth", OutOfClosedSolid},
        {"Crate", OutOfClosedSolid},
    };
    // This compares just the number of distinct names; that a polygon's object is in the table is
    // asserted in the loop below. An object added to the model needs its entry here.
    EXPECT_EQ(std::set<std::string>(obj.Objects.begin(), obj.Objects.end()).size(), facing.size());

    std::map<std::string, V3> middle;  // of each object's corners
    std::map<std::string, int> cornerCount;
    for (const ObjPolygon& p : obj.Polygons)
        for (std::size_t k = 0; k < p.Corners.size(); ++k) {
            // A corner is counted once for each polygon that uses it. The result is still an
            // average of corners, so for a convex solid it lies inside, which is what the outward
            // check needs.
            middle[p.Object] = middle[p.Object] + obj.At(p, k);
            ++cornerCount[p.Object];
        }
    for (auto& [object, sum] : middle) sum = sum * (1.0 / cornerCount[object]);

    std::map<std::string, std::map<std::string, int>> edges;  // object -> directed edge -> uses
    for (std::size_t i = 0; i < obj.Polygons.size(); ++i) {
        const ObjPolygon& p = obj.Polygons[i];
        SCOPED_TRACE("polygon " + std::to_string(i) + " of " + p.Object);
        ASSERT_EQ(facing.count(p.Object), 1u);
        std::vector<V3> points;
        V3 centre;
        for (std::size_t k = 0; k < p.Corners.size(); ++k) {
            points.push_back(obj.At(p, k));
            centre = centre + points.back() * (1.0 / p.Corners.size());
            // The room: 8 m x 8 m, 3 m high, around the origin.
            EXPECT_LE(std::fabs(points.back().X), 4);
            EXPECT_LE(std::fabs(points.back().Z), 4);
            EXPECT_GE(points.back().Y, 0);
            EXPECT_LE(points.back().Y, 3);
        }
        const V3 n = Normal(points);
        const double area = std::sqrt(Dot(n, n)) / 2;
        // Stops before the division by the area below; a polygon collapsed to a line or a point
        // has no direction to check.
        ASSERT_GT(area, 1e-3);
        // The normal is twice the area long, so 0.5 / area brings it to length 1: with area 3 the
        // length is 6, and 6 * 0.5 / 3 = 1.
        const V3 unit = n * (0.5 / area);
        for (std::size_t k = 0; k < points.size(); ++k) {
            // With a unit normal the product is the corner's distance from the plane through the
            // centre, in metres.
            EXPECT_NEAR(Dot(unit, points[k] - centre), 0, 1e-5)
                << "corner " << k << " off the plane";
            const V3& a = points[k];
            const V3& b = points[(k + 1) % points.size()];
            const V3& c = points[(k + 2) % points.size()];
            // Two edges in a row must turn the same way as the whole polygon. Three corners in a
            // straight line give 0 and fail as well.
            EXPECT_GT(Dot(Cross(b - a, c - b), unit), 0) << "not convex at corner " << k + 1;
            std::ostringstream edge;
            edge << Text(a) << Text(b);
            // Keyed by direction, start point first, so the same edge walked the other way has a
            // key of its own.
            ++edges[p.Object][edge.str()];
        }
        switch (facing.at(p.Object)) {
            case Up:
                EXPECT_GT(unit.Y, 0.999) << Text(unit);
                break;
            case IntoRoom:
                EXPECT_NEAR(unit.Y, 0, 1e-9);
                // The vector runs level from the wall's centre to the room's vertical axis. A wall
                // centred at (0, 1.5, -4) gives (0, 0, 4), so its normal must have a positive Z.
                EXPECT_GT(Dot(unit, V3{-centre.X, 0, -centre.Z}), 0) << Text(unit);
                break;
            case OutOfClosedSolid:
                EXPECT_GT(Dot(unit, centre - middle[p.Object]), 0) << Text(unit);
                break;
        }
    }
    for (const auto& [object, uses] : edges) {
        // The floor and the walls are open sheets whose outer edges have no neighbour, so the edge
        // rule is not applied to them.
        if (facing.at(object) != OutOfClosedSolid) continue;
        SCOPED_TRACE(object);
        for (const auto& [edge, count] : uses) {
            // Cuts the key at the seam and swaps the halves. In "(0, 0, 0)(1, 0, 0)" the seam is
            // found at 8, so half is 9 and back becomes "(1, 0, 0)(0, 0, 0)".
            const std::size_t half = edge.find(")(") + 1;
            const std::string back = edge.substr(half) + edge.substr(0, half);
            EXPECT_EQ(count, 1) << edge;
            EXPECT_EQ(uses.count(back), 1u) << edge << " has no neighbour";
        }
    }
}

TEST_F(SampleModel, GltfAccessorsFitTheBufferAndNameExistingFiles) {
    const Json gltf = Gltf();
    const std::string bin = Bytes("room.bin");
    EXPECT_EQ(gltf["asset"]["version"], "2.0");
    ASSERT_EQ(gltf["buffers"].size(), 1u);
    EXPECT_EQ(gltf["buffers"][0]["uri"], "room.bin");
    EXPECT_EQ(gltf["buffers"][0]["byteLength"].get<std::size_t>(), bin.size());

    for (const Json& view : gltf["bufferViews"]) {
        EXPECT_EQ(view["buffer"], 0);
        EXPECT_LE(view.value("byteOffset", std::size_t(0)) + view["byteLength"].get<std::size_t>(),
                  bin.size())
            << view;
    }
    for (const Json& a : gltf["accessors"]) {
        SCOPED_TRACE(a.dump());
        const std::size_t size = ComponentSize(a["componentType"]);
        const std::size_t n = Components(a["type"]);
        // An unknown component or element type gives 0 here; stopping also protects the remainder
        // by size just below.
        ASSERT_GT(size * n, 0u);
        const Json& view = gltf["bufferViews"].at(a["bufferView"].get<std::size_t>());
        const std::size_t offset = a.value("byteOffset", std::size_t(0));
        // glTF wants the full offset to be a multiple of the component size: a float accessor at
        // byte 30 fails, since 30 % 4 is 2.
        EXPECT_EQ((view.value("byteOffset", std::size_t(0)) + offset) % size, 0u) << "misaligned";
        // Measured against the view, not the whole buffer, so an accessor cannot run on into its
        // neighbour's data. 24 VEC3 floats need 24 * 4 * 3 = 288 bytes.
        EXPECT_LE(offset + a["count"].get<std::size_t>() * size * n,
                  view["byteLength"].get<std::size_t>());
    }

    for (const Json& mesh : gltf["meshes"])
        for (const Json& prim : mesh["primitives"]) {
            SCOPED_TRACE(mesh["name"].get<std::string>());
            // The mode may be left out, and glTF then means 4, triangles.
            EXPECT_EQ(prim.value("mode", 4), 4);
            const Json& attr = prim["attributes"];
            const int vertices = gltf["accessors"][attr["POSITION"].get<int>()]["count"];
            for (const char* name : {"NORMAL", "TEXCOORD_0"})
                EXPECT_EQ(gltf["accessors"][attr[name].get<int>()]["count"], vertices) << name;
            // POSITION must state its bounds, and they must be the data's.
            const Json& position = gltf["accessors"][attr["POSITION"].get<int>()];
            const std::vector<double> p = AccessorValues(gltf, bin, attr["POSITION"]);
            for (int k = 0; k < 3; ++k) {
                double lo = p[k], hi = p[k];
                // Starts at component k and steps by 3, so each pass sees one axis.
                for (std::size_t i = k; i < p.size(); i += 3)
                    lo = std::min(lo, p[i]), hi = std::max(hi, p[i]);
                // The bounds are decimal text and the data are floats. Narrowing both to float
                // before comparing removes differences that come just from how many digits were
                // written.
                EXPECT_EQ(float(position["min"][k].get<double>()), float(lo));
                EXPECT_EQ(float(position["max"][k].get<double>()), float(hi));
            }
            const std::vector<double> indices = AccessorValues(gltf, bin, prim["indices"]);
            EXPECT_EQ(indices.size() % 3, 0u);
            // The indices were read as unsigned, so no lower bound needs checking.
            for (double i : indices) EXPECT_LT(i, vertices);
            // The material's base colour picture is one of the files.
            const Json& material = gltf["materials"][prim["material"].get<int>()];
            const int texture = material["pbrMetallicRoughness"]["baseColorTexture"]["index"];
            // Two steps, as glTF keeps them apart: the material names a texture, and the texture's
            // source names the image that has the file name.
            const std::string uri =
                gltf["images"][gltf["textures"][texture]["source"].get<int>()]["uri"];
            EXPECT_EQ(uri, material["name"].get<std::string>() + ".png");
            EXPECT_TRUE(fs::exists(File(uri))) << uri;
        }
}

// The glTF triangles, placed by their nodes, are the OBJ polygons cut into
// fans: the same positions (metres, Y up), the same winding, the same
// material, and v = 1 - v.
TEST_F(SampleModel, GltfHoldsTheObjTrianglesWithVFlipped) {
    const ObjFile obj = Obj();
    const Json gltf = Gltf();
    const std::string bin = Bytes("room.bin");

    std::map<std::string, std::vector<Triangle>> objTriangles;
    std::map<std::string, std::string> objMaterial;
    for (const ObjPolygon& p : obj.Polygons) {
        objMaterial[p.Object] = p.Material;
        // A polygon of n corners gives n - 2 triangles around corner 0: five corners give (0,1,2),
        // (0,2,3) and (0,3,4). Writing k + 1 < size avoids subtracting from an unsigned size.
        for (std::size_t k = 1; k + 1 < p.Corners.size(); ++k)
            objTriangles[p.Object].push_back(
                {obj.CornerAt(p, 0), obj.CornerAt(p, k), obj.CornerAt(p, k + 1)});
    }

    // Walk the node tree from the scene's roots, adding up translations.
    std::map<std::string, std::vector<Triangle>> gltfTriangles;
    std::map<std::string, std::string> gltfMaterial;
    int movedMeshNodes = 0;
    // Nodes still to visit, each with the summed translation of its ancestors. The order of visits
    // does not matter, because triangles are later matched in any order.
    std::vector<std::pair<int, V3>> pending;
    for (const Json& root : gltf["scenes"][gltf.value("scene", 0)]["nodes"])
        pending.push_back({root.get<int>(), V3{}});
    while (!pending.empty()) {
        // Must be a copy: the entry it comes from is removed by the next statement.
        const auto [index, parent] = pending.back();
        pending.pop_back();
        const Json& node = gltf["nodes"][index];
        SCOPED_TRACE(node.dump());
        // The walk only adds translations, which is right just as long as no node turns, scales or
        // carries a matrix; such a node fails here.
        for (const char* other : {"matrix", "rotation", "scale"})
            EXPECT_FALSE(node.contains(other));
        const V3 at = parent + Translation(node);
        for (const Json& child : node.value("children", Json::array()))
            pending.push_back({child.get<int>(), at});
        // A node without a mesh only groups others; its children were queued above with its
        // translation included.
        if (!node.contains("mesh")) continue;
        // Adds 1 when the mesh node has a translation of its own, otherwise 0.
        movedMeshNodes += node.contains("translation");
        const Json& mesh = gltf["meshes"][node["mesh"].get<int>()];
        const std::string name = mesh["name"];
        EXPECT_EQ(node["name"], name);
        for (const Json& prim : mesh["primitives"]) {
            gltfMaterial[name] = gltf["materials"][prim["material"].get<int>()]["name"];
            const std::vector<double> p = AccessorValues(gltf, bin, prim["attributes"]["POSITION"]);
            const std::vector<double> t =
                AccessorValues(gltf, bin, prim["attributes"]["TEXCOORD_0"]);
            const std::vector<double> i = AccessorValues(gltf, bin, prim["indices"]);
            // Takes a double because AccessorValues returns indices that way. Vertex k has its
            // position at 3k and its texture coordinates at 2k. The flip back to OBJ's v turns a
            // stored 0.25 into 0.75.
            auto corner = [&](double v) {
                const std::size_t k = std::size_t(v);
                return Corner{at + V3{p[3 * k], p[3 * k + 1], p[3 * k + 2]}, t[2 * k],
                              1 - t[2 * k + 1]};
            };
            for (std::size_t k = 0; k + 2 < i.size(); k += 3)
                gltfTriangles[name].push_back({corner(i[k]), corner(i[k + 1]), corner(i[k + 2])});
        }
    }
    EXPECT_GT(movedMeshNodes, 0) << "no part is placed by its node";
    EXPECT_EQ(gltfMaterial, objMaterial);

    auto same = [](const Corner& a, const Corner& b) {
        // Positions within the room's few metres keep far more precision than this as floats, so
        // the margin covers rounding and not a real shift.
        const double e = 1e-5;
        return std::fabs(a.P.X - b.P.X) < e && std::fabs(a.P.Y - b.P.Y) < e &&
               std::fabs(a.P.Z - b.P.Z) < e && std::fabs(a.U - b.U) < e && std::fabs(a.V - b.V) < e;
    };
    std::size_t objCount = 0, gltfCount = 0;
    for (const auto& [name, triangles] : gltfTriangles) gltfCount += triangles.size();
    for (const auto& [name, triangles] : objTriangles) {
        SCOPED_TRACE(name);
        objCount += triangles.size();
        // A working copy from which each match is removed, so a triangle occurring twice in the
        // OBJ file must occur twice in the glTF file too.
        std::vector<Triangle> left = gltfTriangles[name];
        EXPECT_EQ(left.size(), triangles.size());
        for (const Triangle& want : triangles) {
            // Same corners in the same turning order, from any starting corner.
            const auto found = std::find_if(left.begin(), left.end(), [&](const Triangle& got) {
                // Tries the three rotations: (B, C, A) matches (A, B, C) at r = 2. The reversed
                // order (A, C, B) matches at none, so a triangle wound the wrong way is reported.
                for (int r = 0; r < 3; ++r)
                    if (same(want[0], got[r]) && same(want[1], got[(r + 1) % 3]) &&
                        same(want[2], got[(r + 2) % 3]))
                        return true;
                return false;
            });
            if (found == left.end()) {
                ADD_FAILURE() << "OBJ triangle " << Text(want[0].P) << Text(want[1].P)
                              << Text(want[2].P) << " is not in the glTF file";
                // There is nothing to erase, and erasing the end iterator is undefined.
                continue;
            }
            left.erase(found);
        }
    }
    // The loop above goes through the OBJ objects, so the totals also cover triangles under a name
    // that the OBJ file does not have.
    EXPECT_EQ(gltfCount, objCount);
}

TEST_F(SampleModel, GltfPointLightHangsAboveTheMiddleOfTheRoom) {
    const Json gltf = Gltf();
    const Json used = gltf.value("extensionsUsed", Json::array());
    EXPECT_NE(std::find(used.begin(), used.end(), "KHR_lights_punctual"), used.end());
    const Json& lights = gltf["extensions"]["KHR_lights_punctual"]["lights"];
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0]["type"], "point");
    EXPECT_GT(lights[0]["intensity"].get<double>(), 0);

    // The node that holds it, placed by itself and its ancestors.
    std::map<int, int> parentOf;
    // glTF stores children, not parents, so the links are turned round here. A root gets no entry,
    // which is how the climb below knows where to stop.
    for (std::size_t n = 0; n < gltf["nodes"].size(); ++n)
        for (const Json& child : gltf["nodes"][n].value("children", Json::array()))
            parentOf[child.get<int>()] = int(n);
    int holders = 0;
    for (std::size_t n = 0; n < gltf["nodes"].size(); ++n) {
        const Json::json_pointer light("/extensions/KHR_lights_punctual/light");
        // Nodes without the extension give the default -1; the one light has index 0.
        if (gltf["nodes"][n].value(light, -1) != 0) continue;
        ++holders;
        V3 at;
        for (int k = int(n);; k = parentOf[k]) {
            at = at + Translation(gltf["nodes"][k]);
            // The test for a root must come before the loop's step: parentOf[k] would create a
            // missing entry with value 0 and carry on at node 0.
            if (!parentOf.count(k)) break;
        }
        EXPECT_DOUBLE_EQ(at.Y, 2.5);
        // Horizontal distance from the room's axis, at most one metre; the height is checked
        // separately above.
        EXPECT_LE(std::hypot(at.X, at.Z), 1) << Text(at);
    }
    // Without this count the test would pass with no node holding the light, since the position
    // checks would never run.
    EXPECT_EQ(holders, 1);
}

}  // namespace

}  // namespace vx
