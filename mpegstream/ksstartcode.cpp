#include "common/ksstartcode.h"

#include <cstring>

namespace {

// Sixteen bytes that the compiler compares at once, with whatever vector unit the host has.
using Lanes = uint8_t __attribute__((vector_size(16)));

Lanes LoadLanes(const uint8_t* bytes) {
    Lanes lanes;
    std::memcpy(&lanes, bytes, sizeof lanes);
    return lanes;
}

bool PrefixStartsInLanes(const uint8_t* bytes) {
    const auto matches =
        (LoadLanes(bytes) | LoadLanes(bytes + 1) | (LoadLanes(bytes + 2) ^ 1)) == 0;
    uint64_t halves[2];
    std::memcpy(halves, &matches, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

}  // namespace

const uint8_t* kclStartCodeFind(const uint8_t* begin, const uint8_t* end) {
    constexpr ptrdiff_t reach = sizeof(Lanes) + gknStartCodePrefixSize - 1;
    const uint8_t* at = begin;
    while (end - at >= reach && !PrefixStartsInLanes(at))
        at += sizeof(Lanes);
    for (; end - at >= ptrdiff_t{gknStartCodePrefixSize}; ++at) {
        if (at[0] == 0 && at[1] == 0 && at[2] == 1)
            return at;
    }
    return end;
}
