#include "parallel/part_team.h"

#include "parallel/available_threads.h"
#include "parallel/parallel.h"
#include "parallel/spin_pause.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Set by keepPartThreads; 0 for as many as there are processors.
std::atomic<unsigned> keptThreads{0};

class PartTeam {
public:
    PartTeam()
    {
        const unsigned processors = availableThreads();
        const unsigned helpers = (keptThreads.load() > 0 ? keptThreads.load() : processors) - 1;
        // More threads than processors: a spinning helper would only keep
        // the thread it waits for from running.
        spins = helpers < processors ? keptThreadSpins : 0;
        for (unsigned helper = 0; helper < helpers; ++helper)
            threads.emplace_back([this] { help(); });
    }

    ~PartTeam()
    {
        stopping.store(true, std::memory_order_release);
        step.fetch_add(1, std::memory_order_release);
        step.notify_all();
        for (std::thread &thread : threads)
            thread.join();
    }

    bool run(std::size_t parts, const std::function<void(std::size_t)> &work)
    {
        if (threads.empty() || parts > maxParts)
            return false;
        // A part that runs parts of its own, or another caller's step, is
        // left to the other way.
        bool wasBusy = false;
        if (!busy.compare_exchange_strong(wasBusy, true, std::memory_order_acquire))
            return false;
        const std::uint32_t thisStep = step.load(std::memory_order_relaxed) + 1;
        job = &work;
        done.store(0, std::memory_order_relaxed);
        // Part 0 is the caller's; the others are claimed from here on.
        claims.store(claimsOf(thisStep, 1, parts), std::memory_order_release);
        step.store(thisStep, std::memory_order_release);
        step.notify_all();
        work(0);
        finishPart(parts);
        doClaimedParts(thisStep);
        for (std::uint32_t finished = done.load(std::memory_order_acquire); finished != parts;
             finished = done.load(std::memory_order_acquire))
            done.wait(finished, std::memory_order_acquire);
        busy.store(false, std::memory_order_release);
        return true;
    }

private:
    // The claims of a step: its number, the next part to claim and the
    // number of parts, in one atomic, so that a thread that comes late to
    // a step can claim no part of the next one.
    static constexpr std::size_t maxParts = 0xffff;
    static std::uint64_t claimsOf(std::uint32_t step, std::size_t next, std::size_t parts)
    {
        return std::uint64_t(step) << 32 | std::uint64_t(next) << 16 | std::uint64_t(parts);
    }

    void help()
    {
        std::uint32_t seen = 0;
        for (;;) {
            std::uint32_t now = step.load(std::memory_order_acquire);
            for (int spin = 0; now == seen && spin < spins; ++spin) {
                pauseBriefly();
                now = step.load(std::memory_order_acquire);
            }
            if (now == seen) {
                step.wait(seen, std::memory_order_acquire);
                continue;
            }
            if (stopping.load(std::memory_order_acquire))
                return;
            seen = now;
            doClaimedParts(now);
        }
    }

    void doClaimedParts(std::uint32_t ofStep)
    {
        std::uint64_t claim = claims.load(std::memory_order_acquire);
        for (;;) {
            const std::size_t next = (claim >> 16) & 0xffff;
            const std::size_t parts = claim & 0xffff;
            if (std::uint32_t(claim >> 32) != ofStep || next >= parts)
                return;
            if (!claims.compare_exchange_weak(claim, claim + (std::uint64_t(1) << 16), std::memory_order_acq_rel))
                continue;
            // A part claimed is not done: its step, and its job, are still the current ones.
            (*job)(next);
            finishPart(parts);
            claim = claims.load(std::memory_order_acquire);
        }
    }

    void finishPart(std::size_t parts)
    {
        if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == parts)
            done.notify_all();
    }

    std::atomic<bool> busy{false};
    int spins = 0;
    std::vector<std::thread> threads;
    const std::function<void(std::size_t)> *job = nullptr;
    // 32 bits wide, so that waiting on them wakes only those waiting on them.
    std::atomic<std::uint32_t> step{0};
    std::atomic<std::uint32_t> done{0};
    std::atomic<std::uint64_t> claims{0};
    std::atomic<bool> stopping{false};
};

}

void keepPartThreads(unsigned threads)
{
    keptThreads.store(threads);
}

bool runPartsOnKeptThreads(std::size_t parts, const std::function<void(std::size_t)> &work)
{
    static PartTeam team;
    return team.run(parts, work);
}
