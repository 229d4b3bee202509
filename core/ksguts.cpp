#include "common/ksguts.h"

#include <cstring>
#include <limits>

#include "common/kserror.h"

boolean_t KSCGuts::Put(const void* data, uint32_t size) {
    const uint32_t held = GetFullness();
    if (!Struct() || !data || size == 0 || !Reserve(uint64_t{held} + size) || !Pointer())
        return FALSE;
    memcpy(Pointer() + held, data, size);
    Full(held + size);
    MarkReady();
    return TRUE;
}

boolean_t KSCGuts::Get(void* data, uint32_t size) {
    if (!Pointer() || !data || size == 0 || size > GetFullness())
        return FALSE;
    // A descriptor that came in a device call may claim more than its area holds.
    if (uint64_t{Offset()} + size > Size())
        return FALSE;
    memcpy(data, Cursor(), size);
    Consume(size);
    return TRUE;
}

boolean_t KSCGuts::Rewind() {
    MarkEmpty();
    return TRUE;
}

bool KSCGuts::Reserve(uint64_t size) {
    if (size <= Size())
        return true;
    const uint64_t steps = (size - Size() + gknGrowStep - 1) / gknGrowStep;
    const uint64_t grown = Size() + steps * gknGrowStep;
    if (!m_bGrows || grown > std::numeric_limits<uint32_t>::max())
        return false;
    const KSCErrorProbe quiet;
    return Resize(static_cast<uint32_t>(grown));
}
