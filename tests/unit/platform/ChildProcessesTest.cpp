// Processes the program forks (SDL's message-box process) end with it.
// Each test forks a stand-in for the program, which ties its children to
// itself, so that the test process keeps its own forks as they were.
#include <gtest/gtest.h>

#include <csignal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/DisplayLoss.h"

namespace vx {
namespace {

int ExitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ChildProcesses, ABoxThatNeverEndsEndsWithTheProgram) {
    // The box holds the pipe's write end: the read end sees its end of file
    // once the box is gone.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        TieChildProcessesToProgram();
        const pid_t box = fork();
        if (box == 0) {
            for (;;) pause();
        }
        const bool told = write(pipeFds[1], &box, sizeof box) == ssize_t(sizeof box);
        _exit(told && box > 0 ? 0 : 1);
    }
    close(pipeFds[1]);
    pid_t box = -1;
    ASSERT_EQ(read(pipeFds[0], &box, sizeof box), ssize_t(sizeof box));
    EXPECT_EQ(ExitStatus(program), 0);
    pollfd p{pipeFds[0], POLLIN, 0};
    char c;
    const bool boxEnded = poll(&p, 1, 20000) == 1 && read(pipeFds[0], &c, 1) == 0;  // a guard, not a timing
    if (!boxEnded) kill(box, SIGKILL);
    close(pipeFds[0]);
    EXPECT_TRUE(boxEnded) << "the box process outlived the program";
}

TEST(ChildProcesses, AChildOfALiveProgramRunsToItsOwnEnd) {
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        TieChildProcessesToProgram();
        TieChildProcessesToProgram();  // a second call changes nothing
        const pid_t child = fork();
        if (child == 0) _exit(7);
        _exit(child > 0 && ExitStatus(child) == 7 ? 0 : 1);
    }
    EXPECT_EQ(ExitStatus(program), 0) << "the child did not end with its own status";
}

}  // namespace
}  // namespace vx
