/*
 * Counts the pixels in use under one mutex and makes takers wait for room.
 */
#include "thumbnails/pixel_budget.h"

#include <algorithm>

PixelBudget::PixelBudget(std::int64_t pixels) : capacity(std::max<std::int64_t>(pixels, 1)) {}

std::int64_t PixelBudget::take(std::int64_t pixels)
{
    // With a capacity of 100, a request for 250 becomes 100 and fits only when inUse is 0.
    // release() must get this clamped value.
    const std::int64_t wanted = std::clamp<std::int64_t>(pixels, 1, capacity);
    std::unique_lock<std::mutex> held(lock);
    freed.wait(held, [&] { return inUse + wanted <= capacity; });
    inUse += wanted;
    highest = std::max(highest, inUse);
    return wanted;
}

void PixelBudget::release(std::int64_t taken)
{
    {
        const std::lock_guard<std::mutex> held(lock);
        inUse -= taken;
    }
    // Waiters want different amounts; waking one might pick one that still does not fit.
    freed.notify_all();
}

std::int64_t PixelBudget::peak() const
{
    const std::lock_guard<std::mutex> held(lock);
    return highest;
}
