// The host's endings in a child process of their own: a signal sent from
// outside ends it through the cleanups and then as the signal would; the
// same SIGPIPE or SIGXFSZ raised for its own write only fails that write;
// a second signal taken by another thread while the cleanups run waits for
// them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "host/fatal.h"

namespace {

int report_fd = -1;  // the child's end of the pipe to the test
int cleanup_ms = 0;  // how long the child's cleanup takes

void say(char c) {
    if (::write(report_fd, &c, 1) != 1) _exit(99);
}

void cleanup() noexcept {
    say('C');
    timespec ts{0, cleanup_ms * 1000000L};
    ::nanosleep(&ts, nullptr);
    say('D');
}

void* idle_thread(void*) {
    for (;;) ::pause();
}

// The child: the handlers installed as the program installs them, a thread
// that blocks nothing, then its own writes into a closed pipe and past the
// file-size limit (each told as E when it failed as an error of the file),
// then R and a wait for the signal.
pid_t start_child(int fds[2], const std::string& file, int ms) {
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid != 0) {
        ::close(fds[1]);
        return pid;
    }
    ::close(fds[0]);
    report_fd = fds[1];
    cleanup_ms = ms;
    host::on_exit_cleanup(cleanup);
    host::install_fatal_handlers();
    pthread_t t;
    pthread_create(&t, nullptr, idle_thread, nullptr);
    int p[2];
    if (::pipe(p) != 0) _exit(98);
    ::close(p[0]);
    say(::write(p[1], "x", 1) < 0 && errno == EPIPE ? 'E' : 'e');
    rlimit lim{10, RLIM_INFINITY}, no_core{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::setrlimit(RLIMIT_CORE, &no_core);
    int f = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    say(::write(f, "0123456789abcdef", 16) == 10 && ::write(f, "x", 1) < 0 && errno == EFBIG ? 'E' : 'e');
    say('R');
    for (;;) ::pause();
}

std::string read_all(int fd) {
    std::string s;
    char c;
    while (::read(fd, &c, 1) == 1) s += c;
    return s;
}

TEST(FatalHandlers, OwnWritesFailTheWriteAndSignalsFromOutsideEndThroughTheCleanups) {
    const std::string file = ::testing::TempDir() + "vk_fatal_fsize";
    for (int sig : {SIGPIPE, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR,
                    SIGSTKFLT, SIGTERM, SIGRTMIN, SIGRTMAX, SIGTRAP, SIGSYS, SIGBUS, SIGFPE, SIGILL}) {
        SCOPED_TRACE(strsignal(sig));
        int fds[2];
        pid_t pid = start_child(fds, file, 0);
        ASSERT_GT(pid, 0);
        std::string got;
        char c;
        while (got.size() < 3 && ::read(fds[0], &c, 1) == 1) got += c;
        EXPECT_EQ(got, "EER") << "the program's own writes: a failed write each, and it runs on";
        ::kill(pid, sig);
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "status " << st;
        EXPECT_EQ(read_all(fds[0]), "CD") << "the cleanups";
        ::close(fds[0]);
    }
    std::remove(file.c_str());
}

// The terminal closed: a hang-up and then more signals. The second one goes
// to a thread that blocks nothing (one a library started) while the first
// one's cleanups still run; the process ends only once they are done.
TEST(FatalHandlers, ASecondSignalWaitsForTheCleanupsOfTheFirst) {
    const std::string file = ::testing::TempDir() + "vk_fatal_second";
    int fds[2];
    pid_t pid = start_child(fds, file, 300);
    ASSERT_GT(pid, 0);
    std::string got;
    char c;
    while (got.size() < 3 && ::read(fds[0], &c, 1) == 1) got += c;
    ASSERT_EQ(got, "EER");
    ::kill(pid, SIGHUP);
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'C');
    ::kill(pid, SIGTERM);
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_EQ(read_all(fds[0]), "D") << "ended before its cleanups were done";
    EXPECT_TRUE(WIFSIGNALED(st));
    ::close(fds[0]);
    std::remove(file.c_str());
}

}  // namespace
