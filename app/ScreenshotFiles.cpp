/*
 * Encodes pictures as PNG and stores screenshot bytes under the first free number in the
 * screenshot folder. WriteScreenshot looks for a name, stages the bytes once, then publishes them,
 * moving to another name when the chosen one was taken in between. Failures leave as VxError with
 * the mapped path and a note on the cause.
 */
#include "app/ScreenshotFiles.h"

#include <cerrno>
#include <cstring>
#include <set>

#include <stb_image_write.h>

#include "platform/Bitmap.h"
#include "platform/base/error.h"
#include "platform/base/files.h"

namespace vx {

std::string ScreenshotName(int n, ScreenshotFormat format) {
    return "ScrShts\\scrsht" + std::to_string(n) +
           (format == ScreenshotFormat::Png ? ".png" : ".bmp");
}

std::string NextScreenshotName(ScreenshotFormat format,
                               const std::function<bool(const std::string&)>& exists) {
    // A PNG needs its number free in both formats, a BMP only among the BMPs: with scrsht1.bmp and
    // scrsht2.png present, the next PNG is 3 and the next BMP is 2. The search has no upper limit,
    // so it ends only when exists answers false.
    for (int n = 1;; ++n) {
        const std::string name = ScreenshotName(n, format);
        if (exists(ScreenshotName(n, ScreenshotFormat::Bmp))) continue;
        if (format == ScreenshotFormat::Png && exists(name)) continue;
        return name;
    }
}

namespace {

const char kFolder[] = "ScrShts";

[[noreturn]] void FailToWrite(const std::string& name, int error) {
    ErrorContext context;
    context.File = MapPath(name);
    context.Note = std::strerror(error);
    throw VxError("Cannot create file " + context.File, 0, context);
}

[[noreturn]] void FailToOpenFolder(const std::string& name, int error) {
    ErrorContext context;
    context.File = MapPath(name);
    // The two common causes get their own note naming the working directory, as the folder is
    // looked up there and not created.
    if (error == ENOENT)
        context.Note = std::string("there is no folder ") + kFolder +
                       " in the working directory " + WorkingDirectory() +
                       "; screenshots go only into an existing one";
    else if (error == ENOTDIR)
        context.Note = std::string(kFolder) + " in the working directory " + WorkingDirectory() +
                       " is not a folder; screenshots go only into a folder";
    else
        context.Note = std::string("the folder ") + kFolder + ": " + std::strerror(error);
    throw VxError("Cannot create file " + context.File, 0, context);
}

// "ScrShts\scrsht3.png" -> "scrsht3.png", its name inside the folder.
std::string InFolder(const std::string& name) { return name.substr(name.find('\\') + 1); }

}  // namespace

std::string WriteScreenshot(ScreenshotFormat format, const std::vector<uint8_t>& bytes) {
    NewFileFolder folder(kFolder);
    int lookError = 0;
    std::set<std::string> raced;  // names another writer took between look and write
    const auto taken = [&](const std::string& name) {
        // Answering "free" on a folder error stops the endless search; the name it yields then
        // serves only for the error message.
        if (folder.Error() != 0) return false;
        if (raced.count(name) > 0) return true;
        const int look = folder.Look(InFolder(name));
        // Only the first lookup error is kept. The name counts as free, which ends the search, and
        // the caller throws before using it.
        if (look != 0 && look != EEXIST && lookError == 0) lookError = look;
        return look == EEXIST;
    };
    std::string name = NextScreenshotName(format, taken);
    if (folder.Error() != 0) FailToOpenFolder(name, folder.Error());
    if (lookError != 0) FailToWrite(name, lookError);
    // Staging comes before the loop, so a retry publishes the same bytes under another name
    // without writing them again.
    if (const int error = folder.Stage(bytes.data(), bytes.size())) FailToWrite(name, error);
    for (;;) {
        const int error = folder.Publish(InFolder(name));
        if (error == 0) return name;
        // A name taken meanwhile: the next free one (every try takes a name
        // for good, so this ends).
        if (error != EEXIST) FailToWrite(name, error);
        // The search restarts at 1, so the refused name is remembered; otherwise it could be
        // offered again if a look reported it free.
        raced.insert(name);
        name = NextScreenshotName(format, taken);
        if (lookError != 0) FailToWrite(name, lookError);
    }
}

namespace {

// The PNG writer may deliver its output in several pieces, so each is added at the end of the
// vector passed as context.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> EncodePng(const Bitmap& bmp) {
    // Rows are read without padding at 3 bytes a pixel, so 640 x 480 needs at least 921600 bytes.
    // The product is taken in size_t, since int could overflow.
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
