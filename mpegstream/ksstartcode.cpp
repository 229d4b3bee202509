#include "common/ksstartcode.h"

#include <bit>
#include <cstring>

namespace {

// Sixteen bytes that the compiler compares at once, with whatever vector unit the host has.
using Lanes = uint8_t __attribute__((vector_size(16)));

// The first lane is the lowest byte of the first half.
static_assert(std::endian::native == std::endian::little);

Lanes LoadLanes(const uint8_t* bytes) {
    Lanes lanes;
    std::memcpy(&lanes, bytes, sizeof lanes);
    return lanes;
}

// Of lanes that are all ones or all zeros: the first that is set, or the count of lanes for none.
template <class Matches>
uint32_t FirstSetLane(const Matches& matches) {
    uint64_t halves[2];
    std::memcpy(halves, &matches, sizeof halves);
    if (halves[0] != 0)
        return static_cast<uint32_t>(std::countr_zero(halves[0])) / 8;
    if (halves[1] != 0)
        return 8 + static_cast<uint32_t>(std::countr_zero(halves[1])) / 8;
    return sizeof(Lanes);
}

// Where the first prefix among the sixteen that begin at `bytes` does, or the count of lanes for
// none. Every prefix ends in a 1, which few bytes of coded data are, so most runs are passed over
// on that alone.
uint32_t FindPrefixInLanes(const uint8_t* bytes) {
    const Lanes third = LoadLanes(bytes + 2);
    if (FirstSetLane(third == 1) == sizeof(Lanes))
        return sizeof(Lanes);
    return FirstSetLane((LoadLanes(bytes) | LoadLanes(bytes + 1) | (third ^ 1)) == 0);
}

}  // namespace

const uint8_t* kclStartCodeFind(const uint8_t* begin, const uint8_t* end) {
    constexpr ptrdiff_t reach = sizeof(Lanes) + gknStartCodePrefixSize - 1;
    const uint8_t* at = begin;
    for (; end - at >= reach; at += sizeof(Lanes)) {
        if (const uint32_t lane = FindPrefixInLanes(at); lane < sizeof(Lanes))
            return at + lane;
    }
    for (; end - at >= ptrdiff_t{gknStartCodePrefixSize}; ++at) {
        if (at[0] == 0 && at[1] == 0 && at[2] == 1)
            return at;
    }
    return end;
}
