/*
 * Forks a worker, collects its answer through a pipe and turns whatever went wrong into one
 * exception. RunInChild starts RunChild on the far side, which sets the limits, runs the work and
 * writes a framed answer: kind byte, 64-bit length, payload. The parent reads up to end of file
 * before it reaps the child, since a payload larger than the pipe's buffer would otherwise block
 * both. One deadline covers the reading and the wait. The exit status is judged before the bytes,
 * so a child ended by a signal is reported as such whatever it had already sent.
 */
#include "tools/import/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

namespace vx::import {

namespace {

// AddressSanitizer (GCC says so with a macro, clang with a feature test)
// maps terabytes of shadow memory: an address-space limit would stop it.
#if defined(__SANITIZE_ADDRESS__)
#define VX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef VX_ADDRESS_SANITIZER
constexpr bool kAddressLimitWorks = false;
#else
constexpr bool kAddressLimitWorks = true;
#endif

// Message kinds of the child's answer: a status byte, a length, the bytes.
constexpr char kDone = 'D', kError = 'E', kOutOfMemory = 'M';

// Loops because a pipe may take fewer bytes than offered; an interrupted call is simply repeated.
// Size 0 succeeds without a write, which is how an empty payload goes through.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

[[noreturn]] void RunChild(int fd, const std::function<std::string()>& work, const ChildLimits& limits) {
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);  // a crash leaves no core file behind
    // A crash ends the child at once: handlers the parent installed (crash
    // reporters, a fuzzer's) are not run on the library's faults.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGXCPU})
        ::signal(sig, SIG_DFL);
    // The soft limit lies at least a second beyond the wall-clock limit: 300 s gives 301 s of CPU
    // time, then SIGXCPU, with the hard limit at 302. It also ends a child that keeps computing
    // with no parent left to watch the clock.
    const rlim_t cpu = rlim_t(std::ceil(limits.Seconds)) + 1;
    rlimit cpuLimit{cpu, cpu + 1};
    ::setrlimit(RLIMIT_CPU, &cpuLimit);
    if (kAddressLimitWorks) {
        rlimit memory{rlim_t(limits.MemoryBytes), rlim_t(limits.MemoryBytes)};
        ::setrlimit(RLIMIT_AS, &memory);
    }
    char kind = kDone;
    std::string payload;
    try {
        // No exception may leave this function: the stack above belongs to the parent's copied
        // call chain. With the address space capped, a failed allocation arrives as bad_alloc and
        // gets a kind of its own, sent without text because the parent words that message.
        payload = work();
    } catch (const std::bad_alloc&) {
        kind = kOutOfMemory;
        payload.clear();
    } catch (const std::exception& e) {
        kind = kError;
        payload = e.what();
    } catch (...) {
        kind = kError;
        payload = "unknown error";
    }
    // The length goes out in the machine's own byte order, as both ends are the same program. It
    // lets the parent tell a complete answer from one that broke off.
    const uint64_t size = payload.size();
    const bool ok = WriteAll(fd, &kind, 1) &&
                    WriteAll(fd, reinterpret_cast<const char*>(&size), sizeof size) &&
                    WriteAll(fd, payload.data(), payload.size());
    ::_exit(ok ? 0 : 3);  // no exit handlers: they belong to the parent
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

}  // namespace

std::string RunInChild(const std::function<std::string()>& work, const ChildLimits& limits) {
    int fds[2];
    if (::pipe(fds) != 0) throw ChildFailure(std::string("cannot start the reader: ") + std::strerror(errno));
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw ChildFailure(std::string("cannot start the reader: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Does not return, so the code below runs in the parent alone.
        RunChild(fds[1], work, limits);
    }
    ::close(fds[1]);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(limits.Seconds));
    std::string received;
    bool timedOut = false;
    char buffer[1 << 16];
    for (;;) {
        // Rounded down to whole milliseconds, so less than one left already counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // Waits a second at most per turn, which keeps the value within an int; the deadline is
        // looked at again on every turn.
        const int ready = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child closed its end (it ended)
        received.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (timedOut) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        throw ChildFailure("took longer than " + Seconds(limits.Seconds) + " s (the time limit)");
    }
    // The pipe is closed; the child is ending. Wait for it within the limit.
    for (;;) {
        // End of file does not prove that the child has exited, so a blocking wait could outlast
        // the limit. It is asked every 2 ms instead and killed at the deadline.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) throw ChildFailure("lost the reader process");
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            throw ChildFailure("took longer than " + Seconds(limits.Seconds) + " s (the time limit)");
        }
        ::usleep(2000);
    }
    const std::string memory = std::to_string(limits.MemoryBytes >> 20) + " MiB";
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // Several busy threads can use up the CPU time before the wall-clock deadline, so this too
        // is reported as the time limit.
        if (sig == SIGXCPU)
            throw ChildFailure("took longer than " + Seconds(limits.Seconds) + " s (the time limit)");
        if (sig == SIGKILL)
            throw ChildFailure("was killed (SIGKILL; out of memory? the limit is " + memory + ")");
        throw ChildFailure("crashed (signal " + std::to_string(sig) + ": " + strsignal(sig) + ")");
    }
    // The header is 1 + 8 = 9 bytes; anything shorter cannot be decoded. This check also keeps the
    // subtraction below from wrapping around.
    if (received.size() < 1 + sizeof(uint64_t))
        throw ChildFailure("ended without an answer (exit status " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    uint64_t size = 0;
    std::memcpy(&size, received.data() + 1, sizeof size);
    // The answer "abc" arrives as 12 bytes, and 12 - 1 - 8 = 3 must equal the length sent.
    if (size != received.size() - 1 - sizeof size) throw ChildFailure("sent a cut-short answer");
    const char kind = received[0];
    received.erase(0, 1 + sizeof size);
    if (kind == kOutOfMemory) throw ChildFailure("ran out of memory (the limit is " + memory + ")");
    if (kind == kError) throw ChildFailure(received);
    if (kind != kDone) throw ChildFailure("sent an unknown answer");
    return received;
}

}  // namespace vx::import
