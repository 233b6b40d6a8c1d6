// SPDX-License-Identifier: MIT
// Runs the scan of one file in a child process with a CPU limit, an address-space limit and a
// generous wall-clock limit, a few children at a time, and says how each one ended.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace robust {

enum class Outcome {
    Read,           // exit 0: everything, or what could still be read (jetcat: also 3, damage named)
    CleanError,     // exit 1 with one line "<number> <description>"
    Signal,         // killed by a signal (crash, abort, CPU limit)
    Timeout,        // over the wall-clock limit (waited, without using the processor)
    OutOfMemory,    // std::bad_alloc: the address-space limit was hit
    StrayException, // an exception that is not the engine's error
    BadExit         // any other exit code, or an error not on one line
};

const char* outcomeName(Outcome);

// For a child that caught an exception other than the engine's error: prints it on stderr and
// returns the exit code it is classified by (3 out of memory, 4 any other).
inline int strayExit(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e)) {
        fprintf(stderr, "std::bad_alloc\n");
        return 3;
    }
    fprintf(stderr, "exception: %s\n", e.what());
    return 4;
}
// False under AddressSanitizer, where children run without the address-space limit.
bool memoryLimitApplies();
inline bool isFailure(Outcome o) { return o != Outcome::Read && o != Outcome::CleanError; }

// Which reader a child runs.
enum class Via {
    Engine, // this program's own child mode: the engine directly
    Jetcat, // `jetcat --scan FILE`
    Ado     // robust_scan_ado FILE: the data-access layer, values written as text, CSV and JSON
};
const char* viaName(Via);

struct Job {
    std::string path;
    uint64_t fileSize = 0;
    Via via = Via::Engine;
    size_t tag = 0; // caller's index
};

struct Result {
    Outcome outcome = Outcome::Read;
    int status = 0; // exit code or signal number
    double seconds = 0;
    long maxRssKb = 0;
    std::string stderrText;
    std::string describe() const;
};

// What ends a child. A reader that loops is stopped by the CPU limit, which a busy machine does
// not move; the wall clock only ends a child that waits without using the processor, and is set
// far beyond what any read takes on a loaded machine.
struct Limits {
    double wallSeconds = 120.0;
    int cpuSeconds = 5;
    uint64_t memoryBase = 256ull << 20; // plus the file size
};

class Runner {
public:
    Runner(std::string self, std::string jetcat, std::string adoScan, Limits limits)
        : self(std::move(self)), jetcat(std::move(jetcat)), adoScan(std::move(adoScan)), limits(limits)
    {
    }
    const Limits& currentLimits() const { return limits; }
    void setLimits(const Limits& l) { limits = l; }
    bool has(Via v) const { return v == Via::Engine || (v == Via::Jetcat ? !jetcat.empty() : !adoScan.empty()); }
    // Runs the jobs, `parallel` at a time; `prepare(i)` is called just before job i starts (it may
    // write the job's file) and `done(i, result)` as each one ends.
    template <class Prepare, class Done>
    void run(size_t count, int parallel, Prepare prepare, Done done);

    Result runOne(const Job& job);

    struct Running {
        int pid = -1;
        int errFd = -1;
        double startedAt = 0;
        bool killed = false;
        std::string err;
        size_t index = 0;
        Via via = Via::Engine;
    };
    void startJob(const Job& job, Running& r);
    bool pollJob(Running& r, Result& out); // true when the child has ended; fills out
    static void nap();

private:
    std::string self, jetcat, adoScan;
    Limits limits;
};

template <class Prepare, class Done>
void Runner::run(size_t count, int parallel, Prepare prepare, Done done)
{
    std::vector<Running> slots(size_t(parallel > 0 ? parallel : 1));
    size_t next = 0, finished = 0;
    while (finished < count) {
        for (size_t s = 0; s < slots.size(); ++s) {
            if (slots[s].pid < 0 && next < count) {
                Job job = prepare(next, s);
                slots[s] = Running{};
                slots[s].index = next++;
                startJob(job, slots[s]);
            }
        }
        bool any = false;
        for (auto& s : slots) {
            if (s.pid < 0)
                continue;
            Result r;
            if (pollJob(s, r)) {
                any = true;
                ++finished;
                size_t i = s.index;
                s.pid = -1;
                done(i, r);
            }
        }
        if (!any)
            nap();
    }
}

} // namespace robust
