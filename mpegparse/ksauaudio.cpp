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
}

boolean_t KSCMPEGAUParserAudio::EvParseData(const uint8_t* data, uint32_t length) {
    KSCScanner& scanner = Scanner();
    scanner.SetData({data, length});
    for (;;) {
        if (m_uFrameRest == 0) {
            const uint8_t* header = scanner.FetchHeader(gknAudioHeaderSize);
            if (!header)
                return TRUE;
            if (!BeginFrame(header))
                return FALSE;
            scanner.ResetHeader();
        }
        m_uFrameRest -= static_cast<uint32_t>(scanner.Take(m_uFrameRest).size());
        if (m_uFrameRest > 0)
            return TRUE;
        if (!MarkAU(m_uFrameSize))
            return FALSE;
    }
}

boolean_t KSCMPEGAUParserAudio::BeginFrame(const uint8_t* header) {
    const trAudioHeader fields = kclAudioHeaderDecode(kclLoadBE32(header));
    if (!fields.hasSyncWord || !fields.isMPEG1)
        return kclFail(keErrorSyntax, "Missing audio frame header sync");
    if (fields.frameSize <= gknAudioHeaderSize)
        return kclFail(keErrorSyntax, "Audio frame header is corrupt");

    m_settings.ExtractFromHeader(header);
    SetPTS(GetDTS());
    SetDuration(m_settings.GetSTCTicksPerFrame());
    m_uFrameSize = fields.frameSize;
    m_uFrameRest = fields.frameSize - gknAudioHeaderSize;
    return TRUE;
}
