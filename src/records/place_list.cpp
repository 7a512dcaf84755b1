#include "records/place_list.h"

#include <algorithm>

namespace {

// Places added one by one go into blocks of their own, growing to a size
// whose unused room is small beside a run's places.
constexpr std::size_t smallestBlock = 16;
constexpr std::size_t largestBlock = 4096;

}

PlaceList::PlaceList(const PlaceList &other)
{
    Block all;
    all.reserve(other.size());
    for (const LocationRecord &place : other)
        all.push_back(place);
    appendBlock(std::move(all));
}

PlaceList &PlaceList::operator=(const PlaceList &other)
{
    if (this != &other)
        *this = PlaceList(other);
    return *this;
}

void PlaceList::push_back(LocationRecord place)
{
    // A full block is never enlarged: that would move the places it holds.
    if (blocks.empty() || blocks.back().size() == blocks.back().capacity())
        blocks.emplace_back().reserve(std::clamp(size(), smallestBlock, largestBlock));
    Block &last = blocks.back();
    last.push_back(std::move(place));
    addresses.push_back(&last.back());
}

void PlaceList::appendBlock(Block &&block)
{
    if (block.empty())
        return;
    for (LocationRecord &place : block)
        addresses.push_back(&place);
    blocks.push_back(std::move(block));
}
