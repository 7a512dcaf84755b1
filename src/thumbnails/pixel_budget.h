#pragma once
// A cap on the pixels being decoded at once, so that memory stays bounded
// whatever the pictures' sizes: each decode takes its pixels from the
// budget first and waits while they are not free. One larger than the
// whole budget waits until nothing else is decoding and then runs alone.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class PixelBudget {
public:
    explicit PixelBudget(std::int64_t pixels);
    // Returns what was taken, to be given back by release().
    std::int64_t take(std::int64_t pixels);
    void release(std::int64_t taken);
    // The most taken at once so far.
    std::int64_t peak() const;

private:
    const std::int64_t capacity;
    std::int64_t inUse = 0;
    std::int64_t highest = 0;
    mutable std::mutex lock;
    std::condition_variable freed;
};

// Takes from the budget for as long as it lives.
class PixelLease {
public:
    PixelLease(PixelBudget &budget, std::int64_t pixels) : budget(budget), taken(budget.take(pixels)) {}
    ~PixelLease() { budget.release(taken); }
    PixelLease(const PixelLease &) = delete;
    PixelLease &operator=(const PixelLease &) = delete;

private:
    PixelBudget &budget;
    std::int64_t taken;
};
