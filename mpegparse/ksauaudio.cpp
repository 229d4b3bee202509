// The audio access-unit parser: frames, found by their headers and their sizes.
#include "common/ksauparser.h"
#include "common/ksbyteorder.h"
#include "common/ksmpgaudiohdr.h"

KSCMPEGAUParserAudio::~KSCMPEGAUParserAudio() {
    CancelAllDependencies();
    Close();
}

void KSCMPEGAUParserAudio::Reset() {
    KSCMPEGAUParser::Reset();
    m_uFrameRest = 0;
    m_uWindow = 0;
    m_uWindowBytes = 0;
}

// Parsing can stop anywhere when a buffer runs out. TRUE then means that the next call carries on
// from m_uFrameRest, the window or a header read in part.
boolean_t KSCMPEGAUParserAudio::EvParseData(const uint8_t* data, uint32_t length) {
    KSCScanner& scanner = Scanner();
    scanner.SetData({data, length});
    for (;;) {
        boolean_t found = TRUE;
        // FindFirstFrame returns false when the data run out, while found tells whether the steps
        // it took succeeded.
        if (!HasBegun() && !FindFirstFrame(found))
            return TRUE;
        if (!found)
            return FALSE;
        if (m_uFrameRest == 0) {
            const uint8_t* header = scanner.FetchHeader(gknAudioHeaderSize);
            if (!header)
                return TRUE;
            if (!BeginFrame(header))
                return FALSE;
            scanner.ResetHeader();
        }
        // Take may give fewer bytes than asked. For a 417-byte frame with a 4-byte header,
        // BeginFrame leaves 413 to come; if this buffer holds 100 of them, 313 stay for the next
        // call.
        m_uFrameRest -= static_cast<uint32_t>(scanner.Take(m_uFrameRest).size());
        if (m_uFrameRest > 0)
            return TRUE;
        if (!MarkAU(m_uFrameSize, m_uPeriod, 0))
            return FALSE;
    }
}

// A stream that begins with a header begins there. Otherwise the bytes up to a header that suits
// the stream are passed over, a byte at a time.
bool KSCMPEGAUParserAudio::FindFirstFrame(boolean_t& result) {
    KSCScanner& scanner = Scanner();
    if (GetPosition() == 0 && m_uWindowBytes == 0) {
        const uint8_t* header = scanner.FetchHeader(gknAudioHeaderSize);
        if (!header)
            return false;
        const trAudioHeader fields = kclAudioHeaderDecode(kclLoadBE32(header));
        if (fields.hasSyncWord && fields.isMPEG1 && fields.frameSize > gknAudioHeaderSize) {
            // Passing over nothing only marks the stream as begun. The header is not reset, so
            // that EvParseData can fetch it again and begin the frame.
            result = PassOver(0);
            return true;
        }
        // These bytes go into the window so that a header that starts among them is still found.
        for (size_t n = 0; n < gknAudioHeaderSize; ++n)
            m_uWindow = m_uWindow << 8 | header[n];
        m_uWindowBytes = gknAudioHeaderSize;
        scanner.ResetHeader();
    }
    for (;;) {
        if (m_uWindowBytes >= gknAudioHeaderSize && SuitsTheStream(m_uWindow)) {
            uint8_t header[gknAudioHeaderSize];
            kclStoreBE32(header, m_uWindow);
            // The offset lies just past the window. For a header at bytes 10 to 13 it is 14, and
            // 14 - 4 - 0 passes over 10 bytes. BeginFrame then leaves m_uFrameRest above 0, so
            // EvParseData goes straight to the frame's body.
            result = PassOver(scanner.GetOffset() - gknAudioHeaderSize - GetPosition()) &&
                     BeginFrame(header);
            return true;
        }
        const auto byte = scanner.Take(1);
        if (byte.empty())
            return false;
        m_uWindow = m_uWindow << 8 | byte[0];
        ++m_uWindowBytes;
    }
}

// Bytes inside a frame can look like a sync word, so the layer, sampling frequency and mode must
// match as well. Without settings nothing suits, and the search goes on.
bool KSCMPEGAUParserAudio::SuitsTheStream(uint32_t header) const {
    const trAudioHeader fields = kclAudioHeaderDecode(header);
    const KSCMPEGStreamElementary* stream = GetStream();
    const KSCMPEGStreamAudioSettings* settings =
        stream ? stream->GetElementarySettings().GetNthAudioSettings(0) : nullptr;
    if (!fields.hasSyncWord || !fields.isMPEG1 || fields.frameSize <= gknAudioHeaderSize ||
        !settings)
        return false;
    uint8_t bytes[gknAudioHeaderSize];
    kclStoreBE32(bytes, header);
    KSCMPEGStreamAudioSettings found;
    found.ExtractFromHeader(bytes);
    return found.GetLayer() == settings->GetLayer() &&
           found.GetSamplingFrequency() == settings->GetSamplingFrequency() &&
           found.GetMode() == settings->GetMode();
}

boolean_t KSCMPEGAUParserAudio::BeginFrame(const uint8_t* header) {
    const trAudioHeader fields = kclAudioHeaderDecode(kclLoadBE32(header));
    if (!fields.hasSyncWord || !fields.isMPEG1)
        return FailSyntax("Missing audio frame header sync");
    // A size equal to the header's would leave nothing to count down, and a smaller one would wrap
    // the unsigned subtraction below.
    if (fields.frameSize <= gknAudioHeaderSize)
        return FailSyntax("Audio frame header is corrupt");

    m_settings.ExtractFromHeader(header);
    m_uPeriod = m_settings.GetSTCTicksPerFrame().GetTicks();
    m_uFrameSize = fields.frameSize;
    m_uFrameRest = fields.frameSize - gknAudioHeaderSize;
    return TRUE;
}
