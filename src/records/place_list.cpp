/*
 * Keeps blocks of places together with a flat list of addresses into them, which a copy must build
 * anew from its own blocks.
 */
#include "records/place_list.h"

PlaceList::PlaceList(const PlaceList &other)
    : blocks(other.blocks)
{
    addresses.reserve(other.size());
    for (const Block &block : blocks)
        for (const StoredPlace &place : block)
            addresses.push_back(&place);
}

PlaceList &PlaceList::operator=(const PlaceList &other)
{
    if (this != &other)
        *this = PlaceList(other);
    return *this;
}

void PlaceList::push_back(const LocationRecord &place)
{
    Block block;
    block.appendRecord(place);
    block.seal();
    appendBlock(std::move(block));
}

void PlaceList::appendBlock(Block &&block)
{
    if (block.empty())
        return;
    block.number(std::uint32_t(blocks.size()));
    blocks.push_back(std::move(block));
    // Addresses are taken from the stored block; later growth moves the blocks but not their
    // places.
    for (const StoredPlace &place : blocks.back())
        addresses.push_back(&place);
}
