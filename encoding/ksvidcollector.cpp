#include "common/ksvidcollector.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/kserror.h"
#include "common/ksstartcode.h"

namespace {

constexpr uint32_t gknFIFOWordSize = 4;

std::optional<uint32_t> FindStartCode(const uint8_t* data, uint32_t count, teStartCode code) {
    const uint8_t* const end = data + count;
    for (const uint8_t* at = kclStartCodeFind(data, end); end - at >= gknStartCodeSize;
         at = kclStartCodeFind(at + gknStartCodePrefixSize, end)) {
        if (at[gknStartCodePrefixSize] == code)
            return static_cast<uint32_t>(at - data);
    }
    return std::nullopt;
}

}  // namespace

KSCMPEGStreamSettings::tkeType KSCMPEGVideoEncoderCollector::GetType() const {
    return KSCMPEGStreamSettings::keTypeVideo;
}

void KSCMPEGVideoEncoderCollector::Reset() {
    KSCMPEGStreamEncoderCollector::Reset();
    m_bAwaitingHeader = true;
    m_uLastBytes = gknNoBytes;
}

uint32_t KSCMPEGVideoEncoderCollector::EvParseData(uint8_t* data, uint32_t count) {
    if (m_bAwaitingHeader) {
        const std::optional<uint32_t> header = FindStartCode(data, count, keCodeSequenceHeader);
        if (!header)
            return kclFailWith(gknParseFailed, keErrorSyntax);

        // Dropping only whole words keeps the later transfers aligned.
        const uint32_t dropped = *header / gknFIFOWordSize * gknFIFOWordSize;
        std::fill(data + dropped, data + *header, 0);
        count -= dropped;
        std::memmove(data, data + dropped, count);
        m_bAwaitingHeader = false;
    }
    if (IsPostroll())
        count = CutAfterEndCode(data, count);
    for (uint32_t at = count - std::min(count, gknStartCodePrefixSize); at < count; ++at)
        m_uLastBytes = m_uLastBytes << 8 | data[at];
    return count;
}

uint32_t KSCMPEGVideoEncoderCollector::CutAfterEndCode(const uint8_t* data, uint32_t count) {
    // The code may have begun in an earlier chunk.
    uint32_t window = m_uLastBytes;
    for (uint32_t at = 0; at < std::min(count, gknStartCodePrefixSize); ++at) {
        window = window << 8 | data[at];
        if (window == kclStartCodeWord(keCodeSequenceEnd)) {
            SetEOS(TRUE);
            return at + 1;
        }
    }
    const std::optional<uint32_t> end = FindStartCode(data, count, keCodeSequenceEnd);
    if (!end)
        return count;
    SetEOS(TRUE);
    return *end + gknStartCodeSize;
}
