#include "app/ScreenshotFiles.h"

#include <stb_image_write.h>

#include "platform/Bitmap.h"
#include "platform/base/error.h"

namespace vx {

std::string ScreenshotName(int n, ScreenshotFormat format) {
    return "ScrShts\\scrsht" + std::to_string(n) +
           (format == ScreenshotFormat::Png ? ".png" : ".bmp");
}

std::string NextScreenshotName(ScreenshotFormat format,
                               const std::function<bool(const std::string&)>& exists) {
    for (int n = 1;; ++n) {
        const std::string name = ScreenshotName(n, format);
        if (exists(ScreenshotName(n, ScreenshotFormat::Bmp))) continue;
        if (format == ScreenshotFormat::Png && exists(name)) continue;
        return name;
    }
}

namespace {

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> EncodePng(const Bitmap& bmp) {
    if (bmp.Width <= 0 || bmp.Height <= 0 ||
        bmp.Pixels.size() < std::size_t(bmp.Width) * std::size_t(bmp.Height) * 3)
        throw VxError("Cannot encode a " + std::to_string(bmp.Width) + " x " +
                      std::to_string(bmp.Height) + " picture as PNG");
    std::vector<uint8_t> out;
    if (!stbi_write_png_to_func(Append, &out, bmp.Width, bmp.Height, 3, bmp.Pixels.data(),
                                bmp.Width * 3))
        throw VxError("Cannot encode a " + std::to_string(bmp.Width) + " x " +
                      std::to_string(bmp.Height) + " picture as PNG");
    return out;
}

}  // namespace vx
