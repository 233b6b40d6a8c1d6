// SPDX-License-Identifier: MIT
#include "robust/Runner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace robust {

const char* outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::Read: return "read";
    case Outcome::CleanError: return "clean error";
    case Outcome::Signal: return "signal";
    case Outcome::Timeout: return "timeout";
    case Outcome::OutOfMemory: return "memory limit";
    case Outcome::StrayException: return "stray exception";
    case Outcome::BadExit: return "bad exit";
    }
    return "?";
}

const char* viaName(Via v)
{
    switch (v) {
    case Via::Engine: return "engine scan";
    case Via::Jetcat: return "jetcat --scan";
    case Via::Ado: return "robust_scan_ado";
    }
    return "?";
}

std::string Result::describe() const
{
    std::string s = outcomeName(outcome);
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string&& for overlapping copies.
    if (outcome == Outcome::Signal)
        s.append(" ").append(std::to_string(status)).append(" (").append(strsignal(status)).append(")");
    else if (outcome == Outcome::BadExit)
        s.append(" code ").append(std::to_string(status));
    char buf[64];
    snprintf(buf, sizeof buf, ", %.3f s, max RSS %ld KB", seconds, maxRssKb);
    s += buf;
    if (!stderrText.empty()) {
        std::string e = stderrText.substr(0, 300);
        while (!e.empty() && e.back() == '\n')
            e.pop_back();
        for (auto& c : e)
            if (c == '\n')
                c = '|';
        s += ", stderr: " + e;
    }
    return s;
}

static double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void Runner::nap()
{
    timespec ts{0, 300 * 1000};
    nanosleep(&ts, nullptr);
}

extern "C" void __asan_init() __attribute__((weak));

static bool sanitized() { return &__asan_init != nullptr; }

bool memoryLimitApplies() { return !sanitized(); }

// A child that the sanitizer stops (a bad read, a crash it catches) ends by SIGABRT, as a crash
// does, instead of exiting with 1 after its report: so it is told as a crash, not a bad exit. Set
// in the runner's own environment, once, before the first child is made.
static void crashesEndBySignal()
{
    static bool done = false;
    if (done || !sanitized())
        return;
    done = true;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* was = getenv(name);
        const std::string options = was && *was ? std::string(was) + ":abort_on_error=1" : "abort_on_error=1";
        setenv(name, options.c_str(), 1);
    }
}

void Runner::startJob(const Job& job, Running& r)
{
    crashesEndBySignal();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        perror("pipe2");
        _exit(2);
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    r.startedAt = now();
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        _exit(2);
    }
    if (pid == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(fds[1], 2);
        rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds + 1)};
        setrlimit(RLIMIT_CPU, &cpu);
        rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        // Under AddressSanitizer (the fuzz build) the address-space limit cannot be used: the
        // sanitizer reserves far more than it uses.
        if (!sanitized()) {
            rlim_t as = rlim_t(limits.memoryBase + job.fileSize);
            rlimit mem{as, as};
            setrlimit(RLIMIT_AS, &mem);
        }
        switch (job.via) {
        case Via::Jetcat: execl(jetcat.c_str(), jetcat.c_str(), "--scan", job.path.c_str(), (char*)nullptr); break;
        case Via::Ado: execl(adoScan.c_str(), adoScan.c_str(), job.path.c_str(), (char*)nullptr); break;
        case Via::Engine: execl(self.c_str(), self.c_str(), "--child", job.path.c_str(), (char*)nullptr); break;
        }
        _exit(127);
    }
    close(fds[1]);
    r.via = job.via;
    r.pid = pid;
    r.errFd = fds[0];
    r.killed = false;
    r.err.clear();
}

static void drain(int fd, std::string& into)
{
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        if (into.size() < 16384)
            into.append(buf, size_t(n));
    }
}

// The error that the tools print: one line "[jetcat: ]<number> <description>", last. Lines before it may only
// be the tools' notes on damaged tables ("jetcat: TABLE: ..."), which belong to a partial read.
static bool errorLine(const std::string& s)
{
    size_t i = s.compare(0, 8, "jetcat: ") == 0 ? 8 : 0;
    const size_t start = i;
    if (s.compare(i, 2, "0x") == 0) {
        i += 2;
        while (i < s.size() && isxdigit((unsigned char)s[i]))
            ++i;
    } else {
        if (i < s.size() && s[i] == '-')
            ++i;
        while (i < s.size() && isdigit((unsigned char)s[i]))
            ++i;
    }
    return i > start && i + 1 < s.size() && s[i] == ' ';
}

// Every line of text is one of jetcat's notes ("jetcat: TABLE: ..."), and there is one at least.
static bool onlyNotes(const std::string& text)
{
    if (text.empty() || text.back() != '\n')
        return false;
    for (size_t start = 0; start < text.size();) {
        if (text.compare(start, 8, "jetcat: ") != 0)
            return false;
        start = text.find('\n', start) + 1;
    }
    return true;
}

static bool oneLineError(const std::string& text)
{
    std::string s = text;
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    if (s.empty())
        return false;
    size_t start = 0;
    for (;;) {
        size_t nl = s.find('\n', start);
        std::string line = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (nl == std::string::npos)
            return errorLine(line);
        if (line.compare(0, 8, "jetcat: ") != 0)
            return false;
        start = nl + 1;
    }
}

bool Runner::pollJob(Running& r, Result& out)
{
    drain(r.errFd, r.err);
    int status = 0;
    rusage ru{};
    pid_t w = wait4(r.pid, &status, WNOHANG, &ru);
    double t = now() - r.startedAt;
    if (w == 0) {
        if (!r.killed && t > limits.wallSeconds) {
            kill(-r.pid, SIGKILL);
            kill(r.pid, SIGKILL);
            r.killed = true;
        }
        return false;
    }
    if (w < 0 && errno == EINTR)
        return false;
    drain(r.errFd, r.err);
    close(r.errFd);
    r.errFd = -1;
    // Nothing the child started may outlive it.
    kill(-r.pid, SIGKILL);
    out.seconds = t;
    out.maxRssKb = ru.ru_maxrss;
    out.stderrText = r.err;
    if (r.killed) {
        out.outcome = Outcome::Timeout;
    } else if (WIFSIGNALED(status)) {
        out.outcome = Outcome::Signal;
        out.status = WTERMSIG(status);
    } else {
        out.status = WEXITSTATUS(status);
        switch (out.status) {
        case 0: out.outcome = Outcome::Read; break;
        case 1: out.outcome = oneLineError(r.err) ? Outcome::CleanError : Outcome::BadExit; break;
        // jetcat's 3: it read what it could and named the damage that left the rest out.
        case 3: out.outcome = r.via == Via::Jetcat && onlyNotes(r.err) ? Outcome::Read : Outcome::OutOfMemory; break;
        case 4: out.outcome = Outcome::StrayException; break;
        default:
            out.outcome = Outcome::BadExit;
            if (out.status == 127)
                out.stderrText = "(the program could not be started) " + out.stderrText;
            break;
        }
        // jetcat reports running out of memory or a stray exception its own way; a message that
        // says so is a failure whatever the exit code.
        if (out.outcome == Outcome::CleanError && r.err.find("bad_alloc") != std::string::npos)
            out.outcome = Outcome::OutOfMemory;
    }
    return true;
}

Result Runner::runOne(const Job& job)
{
    Result result;
    run(
        1, 1, [&](size_t, size_t) { return job; }, [&](size_t, const Result& r) { result = r; });
    return result;
}

} // namespace robust
