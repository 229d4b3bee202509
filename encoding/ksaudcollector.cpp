#include "common/ksaudcollector.h"

#include <algorithm>
#include <utility>

#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksstartcode.h"

namespace {

// The syncword and the ID bit of MPEG-1.
constexpr uint8_t gknSyncFirst = 0xFF;
constexpr uint8_t gknSyncSecond = 0xF8;

uint32_t FailParse(const char* text, KSCCallSite site = {}) {
    return kclFailWith(KSCMPEGStreamEncoderCollector::gknParseFailed, keErrorSyntax, text, site);
}

}  // namespace

KSCMPEGStreamSettings::tkeType KSCMPEGAudioEncoderCollector::GetType() const {
    return KSCMPEGStreamSettings::keTypeAudio;
}

void KSCMPEGAudioEncoderCollector::Reset() {
    m_rWalk = {};
    KSCMPEGStreamEncoderCollector::Reset();
}

uint32_t KSCMPEGAudioEncoderCollector::EvParseData(uint8_t* data, uint32_t count) {
    if (m_rWalk.passThrough)
        return count;

    uint32_t position = m_rWalk.skip;
    while (position < count) {
        m_rWalk.header[m_rWalk.headerCount++] = data[position++];
        if (!m_rWalk.firstHeader && !IsInSync())
            return LoseSync(position);
        if (m_rWalk.headerCount < gknAudioHeaderSize)
            continue;

        const uint32_t word = kclLoadBE32(m_rWalk.header.data());
        const bool inSync = IsInSync();
        m_rWalk.headerCount = 0;
        if (std::exchange(m_rWalk.firstHeader, false) && kclIsStartCodeWord(word)) {
            m_rWalk.passThrough = true;
            return count;
        }
        if (!inSync)
            return FailParse(nullptr);
        const uint32_t frameSize = kclAudioHeaderDecode(word).frameSize;
        if (frameSize <= gknAudioHeaderSize)
            return FailParse("Audio frame header is corrupt");
        position += frameSize - gknAudioHeaderSize;
    }
    m_rWalk.skip = position - count;
    return count;
}

// As far as the header has been gathered.
bool KSCMPEGAudioEncoderCollector::IsInSync() const {
    return m_rWalk.header[0] == gknSyncFirst &&
           (m_rWalk.headerCount < 2 || (m_rWalk.header[1] & gknSyncSecond) == gknSyncSecond);
}

// The broken header's last byte so far lies just before `position`.
uint32_t KSCMPEGAudioEncoderCollector::LoseSync(uint32_t position) {
    const uint32_t gathered = std::exchange(m_rWalk.headerCount, 0);
    if (!IsPostroll())
        return FailParse("Audio frame sync is missing");
    SetEOS(TRUE);
    return position - std::min(position, gathered);
}
