#pragma once
// Screenshot files: their names, and the PNG form of a picture. Plain code;
// App::SaveScreenshot takes the picture and writes the file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx {

struct Bitmap;

enum class ScreenshotFormat { Bmp, Png };

// "ScrShts\scrshtN.bmp" or "ScrShts\scrshtN.png".
std::string ScreenshotName(int n, ScreenshotFormat format);

// The name the next screenshot takes, exists telling whether a file of a name
// (as ScreenshotName gives it) is there. BMP, as always: the first N from 1
// without a scrshtN.bmp. PNG: the first N from 1 for which neither scrshtN.bmp
// nor scrshtN.png exists, so the numbers run on over both kinds.
std::string NextScreenshotName(ScreenshotFormat format,
                               const std::function<bool(const std::string&)>& exists);

// The picture as the bytes of a PNG file (8-bit RGB, rows top first).
// Throws VxError for a bitmap whose pixels do not fill its size.
std::vector<uint8_t> EncodePng(const Bitmap& bmp);

}  // namespace vx
