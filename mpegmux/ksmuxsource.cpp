#include "mpegmux/ksmuxsource.h"

#include <algorithm>
#include <cstring>

#include "common/ksstartcode.h"

namespace {

// Whether a prefix begins among this many of the last bytes held, only the next bytes tell.
constexpr uint64_t gknOpenBytes = gknStartCodePrefixSize - 1;

}  // namespace

boolean_t KSCMuxSource::Append(std::span<const uint8_t> bytes) {
    Store(bytes);
    return Parse();
}

boolean_t KSCMuxSource::Finish() {
    m_bFinished = true;
    return Parse();
}

void KSCMuxSource::Consume(uint64_t count) {
    m_uPosition += count;
    while (!m_units.empty() && m_units.front().end <= m_uPosition) {
        m_units.pop_front();
        ++m_uUnitsConsumed;
    }
}

void KSCMuxSource::Delay(tMuxTime delay) {
    m_nDelay += delay;
    for (trMuxUnit& unit : m_units) {
        unit.dts += delay;
        unit.pts += delay;
    }
}

boolean_t KSCMuxSource::Fail(teError code, const char* reason, KSCCallSite site) const {
    return kclFailPrintf({code, site}, "%s: %s", m_name, reason);
}

void KSCMuxSource::Publish(trMuxUnit unit) {
    unit.dts += m_nDelay;
    unit.pts += m_nDelay;
    m_units.push_back(unit);
}

void KSCMuxSource::Rewritten(uint64_t begin, uint64_t end) {
    if (!m_bNotesStartCodes)
        return;
    const uint64_t first = std::max(m_uBase, begin - std::min(begin, gknOpenBytes));
    const uint64_t last = std::min(end, End() - std::min(End(), gknOpenBytes));
    if (first >= last)
        return;
    // Those already taken stay as they are: the parser has gone past them.
    const auto low =
        std::lower_bound(m_startCodes.begin() + static_cast<ptrdiff_t>(m_uStartCodesTaken),
                         m_startCodes.end(), first);
    const auto high = std::lower_bound(low, m_startCodes.end(), last);
    std::vector<uint64_t> found;
    for (uint64_t position = first; position < last; ++position) {
        if (IsPrefixAt(position, {}))
            found.push_back(position);
    }
    m_startCodes.insert(m_startCodes.erase(low, high), found.begin(), found.end());
}

// The rest moves down only where the bytes would not fit otherwise, and only when it is no more
// than what is consumed: most bytes are copied once, and the room grows only where it is mostly
// unconsumed. The last two bytes stay, since the next ones may complete a prefix there.
void KSCMuxSource::Store(std::span<const uint8_t> bytes) {
    if (bytes.empty())
        return;
    if (m_uSize + bytes.size() > m_uCapacity) {
        const uint64_t consumed = m_uPosition - m_uBase;
        const uint64_t dropped = std::min(consumed, m_uSize - std::min(m_uSize, gknOpenBytes));
        if (consumed >= m_uSize - consumed && dropped > 0) {
            std::memmove(m_pBytes.get(), m_pBytes.get() + dropped, m_uSize - dropped);
            m_uSize -= dropped;
            m_uBase += dropped;
        }
    }
    if (m_uSize + bytes.size() > m_uCapacity) {
        const uint64_t capacity = m_uSize + std::max<uint64_t>(m_uSize, bytes.size());
        auto larger = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        if (m_uSize > 0)
            std::memcpy(larger.get(), m_pBytes.get(), m_uSize);
        m_pBytes = std::move(larger);
        m_uCapacity = capacity;
    }

    uint8_t* const to = m_pBytes.get() + m_uSize;
    if (!m_bNotesStartCodes) {
        std::memcpy(to, bytes.data(), bytes.size());
        m_uSize += bytes.size();
        return;
    }
    m_startCodes.erase(m_startCodes.begin(),
                       m_startCodes.begin() + static_cast<ptrdiff_t>(m_uStartCodesTaken));
    m_uStartCodesTaken = 0;
    const uint64_t end = End();
    for (uint64_t position = std::max(m_uBase, end - std::min(end, gknOpenBytes));
         position < end && position + gknStartCodePrefixSize <= end + bytes.size(); ++position) {
        if (IsPrefixAt(position, bytes))
            m_startCodes.push_back(position);
    }
    kclStartCodeCopy(to, bytes.data(), bytes.size(), end, m_startCodes);
    m_uSize += bytes.size();
}

bool KSCMuxSource::IsPrefixAt(uint64_t position, std::span<const uint8_t> next) const {
    const auto byte = [&](uint64_t at) { return at < End() ? *At(at) : next[at - End()]; };
    return byte(position) == 0 && byte(position + 1) == 0 && byte(position + 2) == 1;
}
