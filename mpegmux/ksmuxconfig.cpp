/*
 * Saves and restores the multiplexer settings as five words, whose order must match in both
 * methods.
 */
#include "mpegmux/ksmuxconfig.h"

#include "common/ksstream.h"

boolean_t KSCMPEGMultiplexerConfig::PutTo(KSCStream& stream) const {
    return stream.PutWords({static_cast<uint32_t>(m_eMode), m_avDelay.High(), m_avDelay.Low(),
                            m_avDelay.IsPositive() ? 1u : 0u, m_uVideoStartCodeAlign});
}

boolean_t KSCMPEGMultiplexerConfig::GetFrom(KSCStream& stream) {
    uint32_t words[5];
    // A failed read returns before any member changes.
    if (!stream.GetWords(words))
        return FALSE;
    const auto [mode, high, low, positive, alignment] = words;
    m_eMode = static_cast<teMode>(mode);
    // The delay is stored as a magnitude, high word first, and a separate sign.
    m_avDelay = KSCMPEGTimeSigned(KSCMPEGTime::FromTicks(KSCUINT64(high, low)), positive != 0);
    m_uVideoStartCodeAlign = alignment;
    return TRUE;
}
