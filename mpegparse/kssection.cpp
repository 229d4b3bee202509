#include "common/kssection.h"

#include <algorithm>
#include <utility>

#include "common/kstspacket.h"

void KSCSectionAssembler::Reset() {
    m_uSize = 0;
    m_uDamaged = 0;
    m_uFirstDamagedAt = 0;
}

// Until the length is in, the least that the section can be.
size_t KSCSectionAssembler::WantedSize() const {
    if (m_uSize < gknSectionPrefixSize)
        return gknSectionPrefixSize;
    return kclSectionSize(m_bytes.data());
}

// Appends what the section still wants of `bytes`, and answers the count taken.
size_t KSCSectionAssembler::Fill(std::span<const uint8_t> bytes) {
    size_t taken = 0;
    while (taken < bytes.size() && m_uSize < WantedSize() && WantedSize() <= m_bytes.size()) {
        const size_t count = std::min(bytes.size() - taken, WantedSize() - m_uSize);
        std::copy_n(&bytes[taken], count, &m_bytes[m_uSize]);
        m_uSize += count;
        taken += count;
    }
    return taken;
}

boolean_t KSCSectionAssembler::Add(std::span<const uint8_t> payload, uint64_t offset,
                                   bool unitStart, const Take& take) {
    const uint8_t* const begin = payload.data();
    if (unitStart) {
        if (payload.empty())
            return take(keSectionMalformed, {}, offset);
        const size_t pointer = std::min<size_t>(payload[0], payload.size() - 1);
        if (m_uSize != 0) {
            Fill(payload.subspan(1, pointer));
            if (!Finish(take))
                return FALSE;
        }
        m_uSize = 0;
        payload = payload.subspan(1 + pointer);
    } else if (m_uSize == 0) {
        return TRUE;  // the rest of a section whose start was not seen
    }

    while (!payload.empty() && !(m_uSize == 0 && payload[0] == gknStuffingByte)) {
        if (m_uSize == 0)
            m_uOffset = offset + static_cast<uint64_t>(payload.data() - begin);
        payload = payload.subspan(Fill(payload));
        if (WantedSize() > m_bytes.size()) {
            m_uSize = 0;
            // Nothing after it in the packet can be trusted.
            return take(keSectionMalformed, {}, m_uOffset);
        }
        if (m_uSize < WantedSize())
            return TRUE;  // it goes on in the next packet
        if (!Finish(take))
            return FALSE;
    }
    return TRUE;
}

// Takes the section if it is whole, and gives it up in any case.
boolean_t KSCSectionAssembler::Finish(const Take& take) {
    const bool whole = m_uSize == WantedSize();
    const size_t size = std::exchange(m_uSize, 0);
    if (!whole)
        return take(keSectionMalformed, {}, m_uOffset);
    const std::span<const uint8_t> section(m_bytes.data(), size);
    if (kclIsSectionCRCValid(section))
        return take(keSectionSound, section, m_uOffset);
    if (m_uDamaged++ == 0)
        m_uFirstDamagedAt = m_uOffset;
    return take(keSectionDamaged, section, m_uOffset);
}
