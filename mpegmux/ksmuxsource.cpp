#include "mpegmux/ksmuxsource.h"

boolean_t KSCMuxSource::Append(std::span<const uint8_t> bytes) {
    // The rest moves down only where the bytes would not fit otherwise, and only when it is no more
    // than what is consumed: most bytes are copied once, and the vector grows only where it is
    // mostly unconsumed.
    const uint64_t consumed = m_uPosition - m_uBase;
    if (m_bytes.size() + bytes.size() > m_bytes.capacity() &&
        consumed >= m_bytes.size() - consumed) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<ptrdiff_t>(consumed));
        m_uBase = m_uPosition;
    }
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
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
