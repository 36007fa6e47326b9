#pragma once
// The vxtool commands and the argument handling they share. Each command
// takes the arguments after its name, prints its JSON on stdout and returns
// the exit status. Errors of the data files are thrown as vx::VxError and
// reported by main as the program's error box would show them (exit 1); a
// wrong command line is a UsageError (one usage line on stderr, exit 2).
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx {

namespace tool {

using Args = std::vector<std::string>;

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& why) : std::runtime_error(why) {}
};

// The command line split into plain arguments and "--name" options. Options
// in valueOptions take the next argument as their value, those in flags take
// none; any other argument that starts with "--" is a usage error, as is an
// option given twice. A lone "-5" is a plain argument (a negative number).
struct ParsedArgs {
    std::vector<std::string> Positional;
    std::map<std::string, std::string> Values;
    std::set<std::string> Flags;

    bool Has(const std::string& option) const { return Values.count(option) != 0; }
    const std::string& Value(const std::string& option) const { return Values.at(option); }
};
ParsedArgs ParseArgs(const Args& args, const std::set<std::string>& valueOptions,
                     const std::set<std::string>& flags = {});

// Whole-argument number conversions; a usage error names the argument.
double ParseRealArg(const std::string& text, const std::string& what);
long long ParseIntArg(const std::string& text, const std::string& what, long long min, long long max);

int RunConfig(const Args& args);
int RunMesh(const Args& args);
int RunScene(const Args& args);
int RunLightmap(const Args& args);
int RunReplay(const Args& args);
int RunStress(const Args& args);
int RunImport(const Args& args);
int RunBake(const Args& args);

}  // namespace tool

}  // namespace vx
