#pragma once
// Runs a piece of work in a child process under memory and time limits and
// hands back the bytes it returns. A crash, an exhausted limit or a hang of
// the work becomes a ChildFailure with the reason; the parent goes on
// unharmed. Used to run a third-party parser on outside input.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace vx::import {

struct ChildLimits {
    double Seconds = 300;                         // wall-clock time
    uint64_t MemoryBytes = uint64_t(8) << 30;     // address space of the child
};

class ChildFailure : public std::runtime_error {
public:
    explicit ChildFailure(const std::string& why) : std::runtime_error(why) {}
};

// Forks; the child runs work and sends back what it returns, or the message
// of the exception it throws. Throws ChildFailure: the work's own error
// message; "ran out of memory (limit N MiB)"; "took longer than N s";
// "crashed (signal N: name)". The memory limit is not set in builds with
// AddressSanitizer, whose shadow memory needs a huge address space.
std::string RunInChild(const std::function<std::string()>& work, const ChildLimits& limits);

}  // namespace vx::import
