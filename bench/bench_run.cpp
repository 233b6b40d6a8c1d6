// SPDX-License-Identifier: MIT
// Runs a command several times, its output to /dev/null, and prints one line that bench/run.sh
// reads: the least wall time of a run and the least CPU time (user and system of every thread of
// the command, as the kernel accounts them when it ends), in milliseconds, and the largest peak
// resident memory of a run (the pages of a mapped file it read included), in kilobytes.
//   bench_run [--status S] N COMMAND [ARGUMENTS...]
// A run that fails (ends with a status other than 0, or S where given, or cannot start) prints
// "failed=1" and ends with status 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    int expected = 0; // the exit status of a run that succeeds
    if (argc > 2 && std::strcmp(argv[1], "--status") == 0) {
        expected = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc < 3 || std::atoi(argv[1]) < 1) {
        std::fputs("usage: bench_run [--status S] N COMMAND [ARGUMENTS...]\n", stderr);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    double wall = -1, cpu = -1;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid < 0)
            break;
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage use{};
        if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != expected) {
            std::puts("failed=1");
            return 1;
        }
        const double w = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const double c =
            (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
        if (wall < 0 || w < wall)
            wall = w;
        if (cpu < 0 || c < cpu)
            cpu = c;
        if (use.ru_maxrss > peak)
            peak = use.ru_maxrss;
    }
    if (wall < 0) {
        std::puts("failed=1");
        return 1;
    }
    std::printf("wall_ms=%.1f cpu_ms=%.1f runs=%d peak_kb=%ld\n", wall, cpu, runs, peak);
    return 0;
}
