#include "world/ReplayScript.h"

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

#include "platform/base/error.h"
#include "platform/base/files.h"
#include "world/Gamepad.h"

namespace vx {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string ReadWholeFile(const std::string& fileName) {
    std::unique_ptr<std::FILE, FileCloser> file;
    try {
        file.reset(vx::OpenForReading(fileName));
    } catch (const vx::VxError& e) {
        throw vx::VxError(fileName + ": " + e.what(), e.code());
    }
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0) text.append(buf, n);
    if (std::ferror(file.get())) throw vx::VxError(fileName + ": " + vx::IoErrorText(100), 100);
    return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Decimal integer with an optional sign (allowSign), within [min, max].
bool ParseInt(const std::string& w, bool allowSign, long long min, long long max, long long& out) {
    std::size_t i = 0;
    bool negative = false;
    if (allowSign && i < w.size() && (w[i] == '-' || w[i] == '+')) negative = w[i++] == '-';
    if (i == w.size()) return false;
    long long v = 0;
    for (; i < w.size(); ++i) {
        if (w[i] < '0' || w[i] > '9') return false;
        v = v * 10 + (w[i] - '0');
        if (v > max + 1 && v > -min + 1) return false;  // far out of range: stop before overflow
    }
    if (negative) v = -v;
    if (v < min || v > max) return false;
    out = v;
    return true;
}

// One character, or "#" and a code 0..255.
bool ParseKey(const std::string& w, bool upperCase, int& code) {
    if (w.size() == 1) {
        unsigned char c = static_cast<unsigned char>(w[0]);
        if (upperCase && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        code = c;
        return true;
    }
    long long v = 0;
    if (w[0] != '#' || !ParseInt(w.substr(1), false, 0, 255, v)) return false;
    code = int(v);
    return true;
}

}  // namespace

namespace {

// Calls onLine(frame, words, fail) for every event line of the script (blank
// lines and # comments passed over) once its frame number has been checked
// and something follows it; fail(what) throws with the file and the line.
template <class OnLine>
void ForEachScriptLine(const std::string& fileName, const char* missingEvent, OnLine onLine) {
    const std::string text = ReadWholeFile(fileName);
    std::istringstream lines(text);
    std::string line;
    for (long long lineNo = 1; std::getline(lines, line); ++lineNo) {
        auto fail = [&](const std::string& what) {
            throw vx::VxError(fileName + ": line " + std::to_string(lineNo) + ": " + what);
        };
        const std::vector<std::string> w = Words(line);
        if (w.empty() || w[0][0] == '#') continue;
        long long frame = 0;
        if (!ParseInt(w[0], false, 1, kMaxScriptFrame, frame))
            fail("\"" + w[0] + "\" is not a frame number (1.." + std::to_string(kMaxScriptFrame) + ")");
        if (w.size() < 2) fail(missingEvent);
        onLine(frame, w, fail);
    }
}

}  // namespace

std::vector<ScriptEvent> ReadReplayScript(const std::string& fileName) {
    std::vector<ScriptEvent> events;
    std::set<long long> mouseFrames;
    ForEachScriptLine(fileName, "an event (down, up, char or mouse) must follow the frame number",
                      [&](long long frame, const std::vector<std::string>& w, const auto& fail) {
        ScriptEvent e;
        e.Frame = frame;
        const std::string& kind = w[1];
        if (kind == "down" || kind == "up" || kind == "char") {
            e.Kind = kind == "down" ? ScriptEvent::KeyDown
                     : kind == "up" ? ScriptEvent::KeyUp
                                    : ScriptEvent::KeyPress;
            if (w.size() != 3) fail("\"" + kind + "\" takes one key: a character or # and a code 0..255");
            if (!ParseKey(w[2], e.Kind != ScriptEvent::KeyPress, e.Code))
                fail("\"" + w[2] + "\" is not a key: a character or # and a code 0..255");
        } else if (kind == "mouse") {
            e.Kind = ScriptEvent::Mouse;
            long long dx = 0, dy = 0;
            if (w.size() != 4 || !ParseInt(w[2], true, -kMaxMouseOffset, kMaxMouseOffset, dx) ||
                !ParseInt(w[3], true, -kMaxMouseOffset, kMaxMouseOffset, dy))
                fail("\"mouse\" takes two whole pixel offsets DX DY within +-" +
                     std::to_string(kMaxMouseOffset));
            if (!mouseFrames.insert(e.Frame).second)
                fail("frame " + std::to_string(e.Frame) + " has a mouse line already");
            e.DX = int(dx);
            e.DY = int(dy);
        } else {
            fail("unknown event \"" + kind + "\" (down, up, char or mouse)");
        }
        events.push_back(e);
    });
    return events;
}

namespace {

constexpr const char* kPadAxisNames[] = {"leftx", "lefty", "rightx", "righty"};
constexpr const char* kPadButtonNames[] = {
    "south",     "east",       "west",         "north",         "back",
    "guide",     "start",      "leftstick",    "rightstick",    "leftshoulder",
    "rightshoulder", "dpup",   "dpdown",       "dpleft",        "dpright",
};
static_assert(sizeof kPadButtonNames / sizeof *kPadButtonNames == kPadButtonCount,
              "a name for every button");

int IndexOf(const std::string& word, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (word == names[i]) return i;
    return -1;
}

}  // namespace

std::vector<PadScriptEvent> ReadPadScript(const std::string& fileName) {
    std::vector<PadScriptEvent> events;
    ForEachScriptLine(fileName, "a change (axis, button, unplug or plug) must follow the frame number",
                      [&](long long frame, const std::vector<std::string>& w, const auto& fail) {
        PadScriptEvent e;
        e.Frame = frame;
        const std::string& kind = w[1];
        long long value = 0;
        if (kind == "axis") {
            e.Kind = PadScriptEvent::Axis;
            if (w.size() != 4) fail("\"axis\" takes an axis and a value: axis leftx -32768");
            e.Index = IndexOf(w[2], kPadAxisNames, 4);
            if (e.Index < 0) fail("unknown axis \"" + w[2] + "\" (leftx, lefty, rightx or righty)");
            if (!ParseInt(w[3], true, -32768, 32767, value))
                fail("\"" + w[3] + "\" is not an axis value (-32768..32767)");
        } else if (kind == "button") {
            e.Kind = PadScriptEvent::Button;
            if (w.size() != 4) fail("\"button\" takes a button and 1 (down) or 0 (up): button south 1");
            e.Index = IndexOf(w[2], kPadButtonNames, int(kPadButtonCount));
            if (e.Index < 0) fail("unknown button \"" + w[2] + "\"");
            if (!ParseInt(w[3], false, 0, 1, value))
                fail("\"" + w[3] + "\" is not a button state (1 down, 0 up)");
        } else if (kind == "unplug" || kind == "plug") {
            e.Kind = kind == "plug" ? PadScriptEvent::Plug : PadScriptEvent::Unplug;
            if (w.size() != 2) fail("\"" + kind + "\" takes nothing after it");
        } else {
            fail("unknown change \"" + kind + "\" (axis, button, unplug or plug)");
        }
        e.Value = int(value);
        events.push_back(e);
    });
    return events;
}

}  // namespace vx
