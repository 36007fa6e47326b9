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

// Writes the bytes of a screenshot file (a BMP or PNG as format says) as the
// next screenshot, the name NextScreenshotName gives when anything in the
// folder counts (a file, a folder, a link even to nothing, a FIFO), and
// returns that name. The folder ScrShts must exist in the working directory
// (a link to a folder is followed). The file is new and whole: written first
// where no name shows it, then given the name only if nothing has it, never
// through a link; if the name got taken meanwhile it takes the next one.
// Nothing it did not make is replaced or removed. On failure nothing is left
// and VxError "Cannot create file ScrShts/scrshtN.<ext>" is thrown (N the
// number it was to take), its context saying why ("No space left on device").
std::string WriteScreenshot(ScreenshotFormat format, const std::vector<uint8_t>& bytes);

// The picture as the bytes of a PNG file (8-bit RGB, rows top first).
// Throws VxError for a bitmap whose pixels do not fill its size.
std::vector<uint8_t> EncodePng(const Bitmap& bmp);

}  // namespace vx
