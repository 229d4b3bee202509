#include "common/ksstartcode.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Video has a 00 byte every few dozen bytes and a 01 not much less often, so that neither alone is
// worth searching for: every place is tested for the whole prefix, a vector of places at a time.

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

const uint8_t* FindFrom(const uint8_t* at, const uint8_t* end) {
    for (; end - at >= ptrdiff_t{gknStartCodePrefixSize}; ++at) {
        if (at[0] == 0 && at[1] == 0 && at[2] == 1)
            return at;
    }
    return end;
}

const uint8_t* FindInLanes(const uint8_t* begin, const uint8_t* end) {
    constexpr ptrdiff_t reach = sizeof(Lanes) + gknStartCodePrefixSize - 1;
    const uint8_t* at = begin;
    while (end - at >= reach && !PrefixStartsInLanes(at))
        at += sizeof(Lanes);
    return FindFrom(at, end);
}

// Notes every prefix among the bytes, to the end, from `at` on.
void NoteFrom(const uint8_t* from, const uint8_t* at, const uint8_t* end, uint64_t base,
              std::vector<uint64_t>& found) {
    for (at = FindInLanes(at, end); at != end; at = FindInLanes(at + 1, end))
        found.push_back(base + static_cast<uint64_t>(at - from));
}

void CopyThenNote(uint8_t* to, const uint8_t* from, size_t size, uint64_t base,
                  std::vector<uint64_t>& found) {
    std::memcpy(to, from, size);
    NoteFrom(from, from, from + size, base, found);
}

#if defined(__x86_64__)

// Where the host has AVX2: 64 places a step, in two vectors whose results are merged before the one
// test.
__attribute__((target("avx2"))) inline __m256i LoadWide(const uint8_t* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Zero exactly where 00 00 01 starts, of the bytes whose first vector is `first`.
__attribute__((target("avx2"))) inline __m256i PrefixLanes(__m256i first, const uint8_t* bytes) {
    return _mm256_or_si256(_mm256_or_si256(first, LoadWide(bytes + 1)),
                           _mm256_xor_si256(LoadWide(bytes + 2), _mm256_set1_epi8(1)));
}
__attribute__((target("avx2"))) inline __m256i PrefixLanes(const uint8_t* bytes) {
    return PrefixLanes(LoadWide(bytes), bytes);
}

// Whether a prefix starts in either of two vectors of lanes, in one test.
__attribute__((target("avx2"))) inline bool PrefixStartsInEither(__m256i low, __m256i high) {
    const __m256i zero = _mm256_setzero_si256();
    return !_mm256_testz_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(low, high), zero),
                               _mm256_set1_epi8(-1));
}

// A bit for each lane where a prefix starts.
__attribute__((target("avx2"))) inline uint32_t PrefixMask(__m256i lanes) {
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(lanes, _mm256_setzero_si256())));
}

__attribute__((target("avx2"))) const uint8_t* FindInWideLanes(const uint8_t* begin,
                                                               const uint8_t* end) {
    constexpr ptrdiff_t width = sizeof(__m256i);
    constexpr ptrdiff_t reach = 2 * width + gknStartCodePrefixSize - 1;
    const uint8_t* at = begin;
    for (; end - at >= reach; at += 2 * width) {
        const __m256i low = PrefixLanes(at);
        const __m256i high = PrefixLanes(at + width);
        if (!PrefixStartsInEither(low, high))
            continue;
        if (const uint32_t lowMask = PrefixMask(low); lowMask != 0)
            return at + __builtin_ctz(lowMask);
        return at + width + __builtin_ctz(PrefixMask(high));
    }
    return FindInLanes(at, end);
}

// The copy stores the vectors that the search loads, and only a step that holds a prefix leaves the
// loop.
__attribute__((target("avx2"))) void CopyInWideLanes(uint8_t* to, const uint8_t* from, size_t size,
                                                     uint64_t base, std::vector<uint64_t>& found) {
    constexpr size_t width = sizeof(__m256i);
    constexpr size_t reach = 2 * width + gknStartCodePrefixSize - 1;
    size_t at = 0;
    for (; size >= reach && at <= size - reach; at += 2 * width) {
        const __m256i low = LoadWide(from + at);
        const __m256i high = LoadWide(from + at + width);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at + width), high);
        const __m256i lowLanes = PrefixLanes(low, from + at);
        const __m256i highLanes = PrefixLanes(high, from + at + width);
        if (!PrefixStartsInEither(lowLanes, highLanes))
            continue;
        for (uint64_t mask = uint64_t{PrefixMask(highLanes)} << width | PrefixMask(lowLanes);
             mask != 0; mask &= mask - 1)
            found.push_back(base + at + static_cast<uint64_t>(__builtin_ctzll(mask)));
    }
    std::memcpy(to + at, from + at, size - at);
    NoteFrom(from, from + at, from + size, base, found);
}

using tFind = const uint8_t* (*)(const uint8_t*, const uint8_t*);
using tCopy = void (*)(uint8_t*, const uint8_t*, size_t, uint64_t, std::vector<uint64_t>&);

tFind ChooseFind() {
    return __builtin_cpu_supports("avx2") ? FindInWideLanes : FindInLanes;
}

tCopy ChooseCopy() {
    return __builtin_cpu_supports("avx2") ? CopyInWideLanes : CopyThenNote;
}

#endif

}  // namespace

const uint8_t* kclStartCodeFind(const uint8_t* begin, const uint8_t* end) {
#if defined(__x86_64__)
    static const tFind find = ChooseFind();
    return find(begin, end);
#else
    return FindInLanes(begin, end);
#endif
}

void kclStartCodeCopy(uint8_t* to, const uint8_t* from, size_t size, uint64_t base,
                      std::vector<uint64_t>& found) {
    if (size == 0)
        return;
#if defined(__x86_64__)
    static const tCopy copy = ChooseCopy();
    copy(to, from, size, base, found);
#else
    CopyThenNote(to, from, size, base, found);
#endif
}

const uint8_t* kclSystemCodeFind(const uint8_t* begin, const uint8_t* end) {
    for (const uint8_t* at = begin; (at = kclStartCodeFind(at, end)) != end; ++at) {
        if (at + gknStartCodePrefixSize == end || at[gknStartCodePrefixSize] >= keCodeProgramEnd)
            return at;
    }
    const uint8_t* zeros = end;
    while (zeros > begin && end - zeros < gknStartCodePrefixSize - 1 && zeros[-1] == 0)
        --zeros;
    return zeros;
}

KSCPacketEnd::teStep KSCPacketEnd::Follow(uint8_t byte) {
    if (m_bHasPrefix)
        return byte >= keCodeProgramEnd ? keStepCode : keStepDamage;
    if (byte == 0) {
        ++m_uZeros;
        return keStepMore;
    }
    m_bHasPrefix = byte == 1 && m_uZeros >= gknStartCodePrefixSize - 1;
    return m_bHasPrefix ? keStepMore : keStepDamage;
}
