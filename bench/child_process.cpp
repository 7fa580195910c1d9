/*
 * Forks a child, replaces it with the wanted program and waits for it to end, handing back its
 * exit status and CPU time or the text it printed.
 */
#include "bench/child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tonvale::bench {
namespace {

// argv as execvp() takes it; valid while `argv` lives unchanged.
std::vector<char*> exec_args(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

}  // namespace

int run(const std::vector<std::string>& argv, double* cpu_s) {
    std::vector<char*> args = exec_args(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(args[0], args.data());
        // Reached only when execvp() fails; _exit() keeps the child from flushing its copy of the
        // parent's stdio buffers.
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    // For example, 1.5 s user and 0.25 s system give 1.75.
    if (cpu_s)
        *cpu_s = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
                 ru.ru_stime.tv_usec / 1e6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string run_capture(const std::vector<std::string>& argv) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    std::vector<char*> args = exec_args(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], 1);
        close(fd[0]);
        close(fd[1]);
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent held this write end, read() would never report end of file.
    close(fd[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    close(fd[0]);
    // Waiting before the pipe is drained could hang, as a child blocks once the pipe is full.
    waitpid(pid, nullptr, 0);
    return out;
}

bool ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    return run(args) == 0;
}

}  // namespace tonvale::bench
