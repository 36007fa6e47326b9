/*
 * Splits a command's arguments into positionals, option values and flags, and turns single
 * argument strings into range-checked numbers. ParseArgs walks the list once and stops at the
 * first error. The number helpers are separate, so a command converts a stored string when it
 * needs the number. Failures surface as UsageError.
 */
#include <cerrno>
#include <cstdlib>

#include "tools/vxtool/Commands.h"

namespace vx {

namespace tool {

ParsedArgs ParseArgs(const Args& args, const std::set<std::string>& valueOptions,
                     const std::set<std::string>& flags) {
    ParsedArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A bare "--" has size 2 and matches, so it goes on to the option branches and not to
        // Positional.
        if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
            parsed.Positional.push_back(a);
        } else if (valueOptions.count(a)) {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            // The next argument is taken whatever it looks like, even if it starts with "--"; the
            // extra ++i keeps it from being parsed again.
            if (!parsed.Values.emplace(a, args[i + 1]).second) throw UsageError(a + " given twice");
            ++i;
        } else if (flags.count(a)) {
            if (!parsed.Flags.insert(a).second) throw UsageError(a + " given twice");
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    return parsed;
}

double ParseRealArg(const std::string& text, const std::string& what) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    // Overflow to an infinity is accepted (it is what the value is); only
    // text that is not a number is refused.
    if (text.empty() || end != begin + text.size())
        throw UsageError(what + " is not a number: \"" + text + "\"");
    return v;
}

long long ParseIntArg(const std::string& text, const std::string& what, long long min, long long max) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    // strtoll clamps on overflow and reports it only through errno, which it never resets itself;
    // hence the zeroing before the call.
    if (text.empty() || end != begin + text.size() || errno == ERANGE)
        throw UsageError(what + " is not an integer: \"" + text + "\"");
    if (v < min || v > max)
        throw UsageError(what + " must lie in " + std::to_string(min) + ".." + std::to_string(max));
    return v;
}

}  // namespace tool

}  // namespace vx
