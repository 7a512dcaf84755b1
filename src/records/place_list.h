#pragma once
// The places of a run, in walk order, held in the blocks they were read in:
// a location file's places are taken over whole and never move once added,
// so place number n is the n-th entry of a list of addresses beside them.

#include "records/location_record.h"

#include <cstddef>
#include <iterator>
#include <vector>

class PlaceList {
public:
    // One location file's places, as the reader returns them.
    using Block = std::vector<LocationRecord>;

    template <typename Record>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LocationRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = Record *;
        using reference = Record &;

        Iterator() = default;
        explicit Iterator(LocationRecord *const *at) : at(at) {}
        Record &operator*() const { return **at; }
        Record *operator->() const { return *at; }
        Iterator &operator++()
        {
            ++at;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++at;
            return before;
        }
        bool operator==(const Iterator &) const = default;

    private:
        LocationRecord *const *at = nullptr;
    };
    using iterator = Iterator<LocationRecord>;
    using const_iterator = Iterator<const LocationRecord>;

    PlaceList() = default;
    explicit PlaceList(Block block) { appendBlock(std::move(block)); }
    // A copy is one block: its addresses must be its own.
    PlaceList(const PlaceList &other);
    PlaceList &operator=(const PlaceList &other);
    // Moving the blocks' vectors leaves their records where they are.
    PlaceList(PlaceList &&) noexcept = default;
    PlaceList &operator=(PlaceList &&) noexcept = default;

    std::size_t size() const { return addresses.size(); }
    bool empty() const { return addresses.empty(); }
    LocationRecord &operator[](std::size_t number) { return *addresses[number]; }
    const LocationRecord &operator[](std::size_t number) const { return *addresses[number]; }

    iterator begin() { return iterator(addresses.data()); }
    iterator end() { return iterator(addresses.data() + addresses.size()); }
    const_iterator begin() const { return const_iterator(addresses.data()); }
    const_iterator end() const { return const_iterator(addresses.data() + addresses.size()); }

    void push_back(LocationRecord place);
    void appendBlock(Block &&block);

private:
    std::vector<Block> blocks;
    std::vector<LocationRecord *> addresses;
};
