/*
 * Packs a Model into one byte string and unpacks it again. Values travel as their raw in-memory
 * bytes, so both ends must share byte order and type layout; strings and arrays have a 64-bit
 * count in front. There are no field tags, so EncodeModel and DecodeModel must name the fields in
 * the same order, and a change to one needs the same change in the other. The decoder throws
 * std::runtime_error on counts that overrun the bytes and on indices out of range.
 */
#include "tools/import/ModelWire.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace vx::import {

namespace {

constexpr uint32_t kMagic = 0x4C444D56;  // "VMDL"

class Writer {
public:
    template <typename T>
    void Put(const T& v) {
        // A type that owns memory, such as a string, would send its pointer instead of its
        // contents.
        static_assert(std::is_trivially_copyable_v<T>);
        out_.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void PutString(const std::string& s) {
        Put(uint64_t(s.size()));
        out_ += s;
    }
    template <typename T>
    void PutArray(const std::vector<T>& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        Put(uint64_t(v.size()));
        out_.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    }
    // Moves the buffer out, so this is the Writer's last call.
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

// Walks the bytes with at_, which stays at or below in_.size() because Need or Count tests the
// rest before each advance; the subtractions there therefore cannot wrap. It keeps a reference, so
// the string must outlive it.
class Reader {
public:
    explicit Reader(const std::string& in) : in_(in) {}
    template <typename T>
    T Get() {
        T v;
        Need(sizeof v);
        // Fields follow each other without padding, so at_ may be misaligned for T; a copy works
        // where a cast pointer would not.
        std::memcpy(&v, in_.data() + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }
    // A count of entries of `size` bytes each that the rest must still hold.
    std::size_t Count(std::size_t size) {
        const uint64_t n = Get<uint64_t>();
        // Dividing the rest, not multiplying n, keeps a huge count from overflowing. With 100
        // bytes left and entries of 12, a count of 8 passes and 9 throws, before anything is
        // allocated.
        if (size != 0 && n > (in_.size() - at_) / size) throw std::runtime_error("model data cut short");
        return std::size_t(n);
    }
    std::string GetString() {
        const std::size_t n = Count(1);
        std::string s = in_.substr(at_, n);
        at_ += n;
        return s;
    }
    template <typename T>
    std::vector<T> GetArray() {
        const std::size_t n = Count(sizeof(T));
        std::vector<T> v(n);
        // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
        if (n) std::memcpy(v.data(), in_.data() + at_, n * sizeof(T));
        at_ += n * sizeof(T);
        return v;
    }
    bool AtEnd() const { return at_ == in_.size(); }

private:
    void Need(std::size_t n) const {
        if (in_.size() - at_ < n) throw std::runtime_error("model data cut short");
    }
    const std::string& in_;
    std::size_t at_ = 0;
};

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("inconsistent model data: ") + what);
}

}  // namespace

std::string EncodeModel(const Model& model) {
    Writer w;
    w.Put(kMagic);
    w.Put(model.MetresPerUnit);
    w.Put(uint8_t(model.UnitsFromFile));
    w.Put(int32_t(model.Up.Axis));
    w.Put(int32_t(model.Up.Sign));
    w.Put(uint8_t(model.UpFromFile));
    // Images go before materials and materials before meshes, so the decoder can check each index
    // against a list it already has.
    w.Put(uint64_t(model.Images.size()));
    for (const ModelImage& i : model.Images) {
        w.Put(i.Width);
        w.Put(i.Height);
        w.PutArray(i.Rgb);
    }
    w.Put(uint64_t(model.Materials.size()));
    for (const ModelMaterial& m : model.Materials) {
        w.PutString(m.Name);
        w.PutString(m.TexturePath);
        w.Put(m.Image);
        w.Put(m.Color);
    }
    w.Put(uint64_t(model.Meshes.size()));
    for (const ModelMesh& m : model.Meshes) {
        w.PutString(m.Name);
        w.Put(m.Material);
        w.PutArray(m.Positions);
        w.PutArray(m.TexCoords);
        w.PutArray(m.Triangles);
    }
    w.Put(uint64_t(model.Lights.size()));
    for (const ModelLight& l : model.Lights) {
        w.PutString(l.Name);
        w.Put(l.Position);
    }
    w.Put(uint64_t(model.Warnings.size()));
    for (const std::string& s : model.Warnings) w.PutString(s);
    return w.Take();
}

Model DecodeModel(const std::string& bytes) {
    Reader r(bytes);
    Check(r.Get<uint32_t>() == kMagic, "not model data");
    Model model;
    model.MetresPerUnit = r.Get<double>();
    // Flags travel as a byte and are compared with 0, since copying a byte other than 0 or 1 into
    // a bool is undefined.
    model.UnitsFromFile = r.Get<uint8_t>() != 0;
    model.Up.Axis = r.Get<int32_t>();
    model.Up.Sign = r.Get<int32_t>();
    model.UpFromFile = r.Get<uint8_t>() != 0;
    Check(model.Up.Axis >= 0 && model.Up.Axis <= 2 && (model.Up.Sign == 1 || model.Up.Sign == -1), "up axis");

    // Each entry's fixed part sizes the counts' checks (a lower bound).
    model.Images.resize(r.Count(2 * sizeof(uint32_t) + sizeof(uint64_t)));
    for (ModelImage& i : model.Images) {
        i.Width = r.Get<uint32_t>();
        i.Height = r.Get<uint32_t>();
        i.Rgb = r.GetArray<uint8_t>();
        // A 4 by 2 picture must bring 24 bytes. Zero sides need their own test, as an empty array
        // would match them.
        Check(uint64_t(i.Width) * i.Height * 3 == i.Rgb.size() && i.Width > 0 && i.Height > 0, "image size");
    }
    // Two string counts, the image index and the colour make 23 bytes at least, so 230 remaining
    // bytes allow no more than 10 materials.
    model.Materials.resize(r.Count(2 * sizeof(uint64_t) + sizeof(int32_t) + 3));
    for (ModelMaterial& m : model.Materials) {
        m.Name = r.GetString();
        m.TexturePath = r.GetString();
        m.Image = r.Get<int32_t>();
        m.Color = r.Get<std::array<uint8_t, 3>>();
        // The size is cast to a signed type because -1 compared with an unsigned one would become
        // huge and be refused.
        Check(m.Image >= -1 && m.Image < int64_t(model.Images.size()), "material image");
    }
    model.Meshes.resize(r.Count(4 * sizeof(uint64_t) + sizeof(uint32_t)));
    for (ModelMesh& m : model.Meshes) {
        m.Name = r.GetString();
        m.Material = r.Get<uint32_t>();
        m.Positions = r.GetArray<std::array<float, 3>>();
        m.TexCoords = r.GetArray<std::array<float, 2>>();
        m.Triangles = r.GetArray<std::array<uint32_t, 3>>();
        Check(m.Material < model.Materials.size(), "mesh material");
        Check(m.TexCoords.empty() || m.TexCoords.size() == m.Positions.size(), "texture coordinates");
        // With 4 positions the indices 0 to 3 pass; a mesh without positions can only have an
        // empty triangle list.
        for (const auto& t : m.Triangles)
            for (uint32_t v : t) Check(v < m.Positions.size(), "triangle index");
    }
    model.Lights.resize(r.Count(sizeof(uint64_t) + 3 * sizeof(float)));
    for (ModelLight& l : model.Lights) {
        l.Name = r.GetString();
        l.Position = r.Get<std::array<float, 3>>();
    }
    model.Warnings.resize(r.Count(sizeof(uint64_t)));
    for (std::string& s : model.Warnings) s = r.GetString();
    // Bytes left over mean that the two sides disagree about the layout, even if each field read
    // so far looked valid.
    Check(r.AtEnd(), "bytes after the end");
    return model;
}

}  // namespace vx::import
