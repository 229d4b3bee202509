/*
 * Reads the settings of raw video and audio streams piece by piece, until they are known well
 * enough or a reason can be given for leaving the stream out. NewBySettings picks the parser,
 * whose Parse is then fed the stream in order. Video is done with its first valid sequence header,
 * looked for whole within one piece. Audio is done after a run of frame headers that agree, and it
 * carries its window and the bytes still to skip from one call to the next, so its pieces must
 * follow without gaps.
 */
#include "common/ksextractparser.h"

#include <new>

#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksstartcode.h"

namespace {

// Takes the settings of the latest header, and counts the headers in a row that changed nothing.
template <class Settings>
void Follow(Settings& settings, const Settings& latest, uint32_t& agreement) {
    // Headers A, A, B, B, B leave the count at 0, 1, 0, 1, 2, if A differs from the settings held
    // at first.
    if (latest == settings) {
        ++agreement;
        return;
    }
    agreement = 0;
    settings = latest;
}

}  // namespace

KSCMPEGStreamSettingsExtractorParser* KSCMPEGStreamSettingsExtractorParser::NewBySettings(
    const KSCMPEGStreamElementarySettings& settings) {
    // Video goes first where both kinds are present. The caller owns the parser; null means that
    // there are neither settings or that memory ran out.
    if (const KSCMPEGStreamVideoSettings* video = settings.GetNthVideoSettings(0))
        return new (std::nothrow) KSCMPEGStreamSettingsExtractorParserVideo(*video);
    if (const KSCMPEGStreamAudioSettings* audio = settings.GetNthAudioSettings(0))
        return new (std::nothrow) KSCMPEGStreamSettingsExtractorParserAudio(*audio);
    return nullptr;
}

void KSCMPEGStreamSettingsExtractorParser::SetSTDBufferSizeBound(uint32_t size) {
    // The first call wins, and later sizes are ignored.
    if (m_bSTDBoundSet)
        return;
    GetSettings().SetSTDBufferSizeBound(size);
    GetSettings().SetSTDBufferSize(size);
    m_bSTDBoundSet = true;
}

// ---- Video ----

void KSCMPEGStreamSettingsExtractorParserVideo::Reset() {
    KSCMPEGStreamSettingsExtractorParser::Reset();
    m_uAgree = 0;
}

boolean_t KSCMPEGStreamSettingsExtractorParserVideo::Parse(const uint8_t* data, uint32_t length,
                                                           boolean_t) {
    const uint8_t* const end = data + length;
    for (;;) {
        data = kclStartCodeFind(data, end);
        // Too few bytes are left for a start code and a whole header. That is no error, as a later
        // piece may bring one.
        if (end - data < gknStartCodeSize + KSCMPEGStreamVideoSettings::gknSequenceHeaderSize)
            return TRUE;
        const uint32_t code = data[gknStartCodePrefixSize];
        // Passes this start code only, so that each round moves on and a header that fails the
        // test costs nothing but its code.
        data += gknStartCodeSize;
        if (code == keCodeSequenceHeader &&
            KSCMPEGStreamVideoSettings::IsSequenceHeader(data, static_cast<uint32_t>(end - data))) {
            TakeSequenceHeader(data, static_cast<uint32_t>(end - data));
            return TRUE;
        }
    }
}

std::optional<trStreamLeftOut> KSCMPEGStreamSettingsExtractorParserVideo::GetReasonLeftOut() const {
    if (IsDone())
        return std::nullopt;
    trStreamLeftOut reason;
    reason.reason = keLeftOutNoSequenceHeader;
    return reason;
}

void KSCMPEGStreamSettingsExtractorParserVideo::TakeSequenceHeader(const uint8_t* body,
                                                                   uint32_t length) {
    KSCMPEGStreamVideoSettings latest = m_settings;
    latest.GetFromSequenceHeader(body, length);
    // The nominal size is derived from the fields just read, so it has to come after them and
    // before the comparison in Follow.
    const uint32_t nominal = latest.GetSTDBufferSizeNominal();
    latest.SetSTDBufferSize(nominal);
    latest.SetSTDBufferSizeBound(nominal);
    Follow(m_settings, latest, m_uAgree);
    SetDone();
}

// ---- Audio ----

void KSCMPEGStreamSettingsExtractorParserAudio::Reset() {
    KSCMPEGStreamSettingsExtractorParser::Reset();
    m_uHeaderBytes = 0;
    m_uAgree = 0;
    m_uSkip = 0;
    m_eEnded = keFrameNone;
}

std::optional<trStreamLeftOut> KSCMPEGStreamSettingsExtractorParserAudio::GetReasonLeftOut() const {
    // One MPEG-1 frame that began exactly where another ended is proof enough. A lone header may
    // be chance.
    if (m_uFollowing != 0)
        return std::nullopt;
    trStreamLeftOut reason;
    reason.reason = keLeftOutNoFrameHeader;
    if (m_uLowRateFollowing != 0) {
        reason.reason = keLeftOutLowRate;
        reason.samplingRate = m_uLowRate;
    }
    return reason;
}

boolean_t KSCMPEGStreamSettingsExtractorParserAudio::Parse(const uint8_t* data, uint32_t length,
                                                           boolean_t strict) {
    // A frame body may reach past several pieces. With 413 bytes to skip and a piece of 100, the
    // loop does not run and 313 are carried over.
    size_t position = m_uSkip;
    while (position < length) {
        m_uWindow = m_uWindow << 8 | data[position++];
        // The first three bytes only fill the window; from the fourth on, it is tested at each
        // byte.
        if (m_uHeaderBytes < gknAudioHeaderSize - 1)
            ++m_uHeaderBytes;
        else if (HasSync(m_uWindow))
            position += TakeHeader();
        else if (const auto low = kclAudioLowRateHeaderDecode(m_uWindow); low.samplingRate != 0)
            position += TakeLowRateHeader(low);
        else if (strict)
            return kclFail(keErrorSyntax);
        else
            m_eEnded = keFrameNone;
    }
    m_uSkip = static_cast<uint32_t>(position - length);

    // Tested after the whole piece, so the settings are those of its last header.
    if (m_uAgree >= gknAgreementNeeded)
        SetDone();
    return TRUE;
}

// Empties the window, and answers the size of the frame's body.
uint32_t KSCMPEGStreamSettingsExtractorParserAudio::TakeHeader() {
    m_uHeaderBytes = 0;
    const uint32_t size = GetFrameSize(m_uWindow);
    // The sync matched but no frame size follows from the header, so the run of agreeing headers
    // starts again.
    if (size == 0) {
        m_uAgree = 0;
        m_eEnded = keFrameNone;
        return 0;
    }
    if (m_eEnded == keFrameMPEG1)
        ++m_uFollowing;
    m_eEnded = keFrameMPEG1;

    uint8_t header[gknAudioHeaderSize];
    kclStoreBE32(header, m_uWindow);
    // Starts from the held settings, so that what a header does not carry compares equal.
    KSCMPEGStreamAudioSettings latest = m_settings;
    latest.ExtractFromHeader(header);
    Follow(m_settings, latest, m_uAgree);
    return size - gknAudioHeaderSize;
}

// Only followed, never taken into the settings.
uint32_t KSCMPEGStreamSettingsExtractorParserAudio::TakeLowRateHeader(
    const trAudioLowRateHeader& header) {
    m_uHeaderBytes = 0;
    // Counts only a frame right behind another of the same sampling rate.
    if (m_eEnded == keFrameLowRate && header.samplingRate == m_uLowRate)
        ++m_uLowRateFollowing;
    m_uLowRate = header.samplingRate;
    m_eEnded = keFrameLowRate;
    return header.frameSize - gknAudioHeaderSize;
}
