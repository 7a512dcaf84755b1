#pragma once
// The places of a run, in walk order, held in the blocks they were read in:
// a location file's places are taken over whole and never move once added,
// so place number n is the n-th entry of a list of addresses beside them.

#include "records/place_block.h"

#include <cstddef>
#include <iterator>
#include <vector>

class PlaceList {
public:
    // One location file's places, as the reader returns them.
    using Block = PlaceBlock;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = StoredPlace;
        using difference_type = std::ptrdiff_t;
        using pointer = const StoredPlace *;
        using reference = const StoredPlace &;

        const_iterator() = default;
        explicit const_iterator(const StoredPlace *const *at) : at(at) {}
        const StoredPlace &operator*() const { return **at; }
        const StoredPlace *operator->() const { return *at; }
        const_iterator &operator++()
        {
            ++at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++at;
            return before;
        }
        bool operator==(const const_iterator &) const = default;

    private:
        const StoredPlace *const *at = nullptr;
    };
    using iterator = const_iterator;

    PlaceList() = default;
    explicit PlaceList(Block block) { appendBlock(std::move(block)); }
    // A copy shares the blocks' texts, which never change, but its
    // addresses must be its own.
    PlaceList(const PlaceList &other);
    PlaceList &operator=(const PlaceList &other);
    // Moving the blocks' vectors leaves their places where they are.
    PlaceList(PlaceList &&) noexcept = default;
    PlaceList &operator=(PlaceList &&) noexcept = default;

    std::size_t size() const { return addresses.size(); }
    bool empty() const { return addresses.empty(); }
    const StoredPlace &operator[](std::size_t number) const { return *addresses[number]; }
    // Asks for where place `number` lies, for loops that take the places in
    // another order than theirs and ask for each place a few steps later.
    void prefetchAddress(std::size_t number) const { __builtin_prefetch(&addresses[number]); }

    const_iterator begin() const { return const_iterator(addresses.data()); }
    const_iterator end() const { return const_iterator(addresses.data() + addresses.size()); }

    // A place of its own block: for places made one by one, not read.
    void push_back(const LocationRecord &place);
    // Takes a sealed block over whole.
    void appendBlock(Block &&block);

    // The blocks in the order they were added, which their places' block
    // numbers count.
    std::size_t blockCount() const { return blocks.size(); }
    const Block &block(std::size_t number) const { return blocks[number]; }

private:
    std::vector<Block> blocks;
    std::vector<const StoredPlace *> addresses;
};
