// SPDX-License-Identifier: MIT
// The fault guard of the file maps.
//
// A mapped file that is cut short while open (or copied over in place) makes every read of a page
// past its new end raise SIGBUS. One process-wide handler catches those faults inside our maps: it
// puts a page of zeros over the faulting page, so the read goes on and gives zeros, and sets the
// map's "changed" flag, which every reader checks when it is done and turns into an error. Faults
// anywhere else go to the handler that was there before, or end the process as they would have.
//
// The handler reads a fixed table of ranges and nothing else: no locks, no allocation.
#include "jet/FaultGuard.h"

#include <csignal>
#include <mutex>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace jet::guard {

namespace {

constexpr int kSlots = 1024;
enum : int { Free = 0, Claimed = 1, Live = 2, Closing = 3 };

struct Slot {
    std::atomic<int> state{Free};
    std::atomic<int> users{0}; // handlers looking at this slot right now
    std::atomic<uintptr_t> begin{0}, end{0};
    std::atomic<bool> changed{false};
};

Slot slots[kSlots];
struct sigaction previous;
uintptr_t systemPageSize = 4096;
std::once_flag installOnce;

void onBus(int sig, siginfo_t* info, void* context)
{
    const uintptr_t at = uintptr_t(info->si_addr);
    for (Slot& s : slots) {
        if (s.state.load(std::memory_order_acquire) != Live)
            continue;
        s.users.fetch_add(1, std::memory_order_acq_rel);
        bool handled = false;
        if (s.state.load(std::memory_order_acquire) == Live && at >= s.begin.load(std::memory_order_relaxed) &&
            at < s.end.load(std::memory_order_relaxed)) {
            void* page = reinterpret_cast<void*>(at & ~(systemPageSize - 1));
            void* m = ::mmap(page, systemPageSize, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (m != MAP_FAILED) {
                s.changed.store(true, std::memory_order_release);
                handled = true;
            }
        }
        s.users.fetch_sub(1, std::memory_order_acq_rel);
        if (handled)
            return;
    }
    // Not ours: whoever handled SIGBUS before us, or the default action (the fault recurs on return).
    if (previous.sa_flags & SA_RESETHAND) {
        // That handler asked to be called once: as the kernel would have, put the default back first.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(SIGBUS, &dfl, nullptr);
    }
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
        return;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
}

void install()
{
    std::call_once(installOnce, [] {
        const long ps = ::sysconf(_SC_PAGESIZE);
        if (ps > 0)
            systemPageSize = uintptr_t(ps);
        ::sigaction(SIGBUS, nullptr, &previous);
        struct sigaction sa {};
        sa.sa_sigaction = onBus;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, nullptr);
    });
}

} // namespace

int add(const void* data, size_t size)
{
    install();
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Claimed, std::memory_order_acq_rel))
            continue;
        const uintptr_t b = uintptr_t(data);
        slots[i].begin.store(b, std::memory_order_relaxed);
        slots[i].end.store(b + (size + systemPageSize - 1) / systemPageSize * systemPageSize,
                           std::memory_order_relaxed);
        slots[i].changed.store(false, std::memory_order_relaxed);
        slots[i].state.store(Live, std::memory_order_release);
        return i;
    }
    return -1;
}

void remove(int i)
{
    if (i < 0 || i >= kSlots)
        return;
    slots[i].state.store(Closing, std::memory_order_release);
    while (slots[i].users.load(std::memory_order_acquire) != 0)
        sched_yield();
}

void release(int i)
{
    if (i >= 0 && i < kSlots)
        slots[i].state.store(Free, std::memory_order_release);
}

const std::atomic<bool>* changedFlag(int i) { return i >= 0 && i < kSlots ? &slots[i].changed : &never; }

uintptr_t pageSize() { return systemPageSize; }

const std::atomic<bool> never{false};

} // namespace jet::guard
