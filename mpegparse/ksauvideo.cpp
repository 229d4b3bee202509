#include <algorithm>

#include "common/ksauparser.h"
#include "common/ksbits.h"
#include "common/ksbyteorder.h"
#include "common/ksstartcode.h"

namespace {

// The bytes after the start code that are read, or leapt over.
constexpr uint32_t gknSequenceBodySize = KSCMPEGStreamVideoSettings::gknSequenceHeaderSize;
constexpr uint32_t gknPictureBodySize = 4;
constexpr uint32_t gknGroupBodySize = 4;

uint32_t BodySizeToRead(uint32_t code) {
    if (code == keCodeSequenceHeader)
        return gknSequenceBodySize;
    return code == keCodePicture ? gknPictureBodySize : 0;
}

bool EndsPicture(uint32_t code) {
    return code == keCodePicture || code == keCodeSequenceHeader || code == keCodeGroup ||
           code == keCodeSequenceEnd;
}

}  // namespace

KSCMPEGAUParserVideo::~KSCMPEGAUParserVideo() {
    CancelAllDependencies();
    Close();
}

void KSCMPEGAUParserVideo::Reset() {
    KSCMPEGAUParser::Reset();
    m_uPictures = 0;
    m_uStep = 1;
    m_nCode = KSCScanner::gknNoStartCode;
    m_bAUOpen = false;
}

boolean_t KSCMPEGAUParserVideo::EvParseData(const uint8_t* data, uint32_t length) {
    Scanner().SetData({data, length});
    return m_uAlignment >= gknAlignmentMin ? ParseDataWithAlign() : ParseDataWithoutAlign();
}

boolean_t KSCMPEGAUParserVideo::ParseDataWithoutAlign() {
    KSCScanner& scanner = Scanner();
    for (;;) {
        if (m_nCode == KSCScanner::gknNoStartCode) {
            m_nCode = scanner.FindStartCode();
            if (m_nCode == KSCScanner::gknNoStartCode)
                return TRUE;
            if (!CloseAU(static_cast<uint32_t>(m_nCode), scanner.GetOffset() - gknStartCodeSize))
                return FALSE;
        }

        const auto code = static_cast<uint32_t>(m_nCode);
        const uint32_t bodySize = BodySizeToRead(code);
        if (bodySize > 0 && !scanner.FetchHeader(bodySize))
            return TRUE;
        ReadHeader(code, scanner.GetHeader().data());
        scanner.ResetHeader();
        m_nCode = KSCScanner::gknNoStartCode;
    }
}

boolean_t KSCMPEGAUParserVideo::ParseDataWithAlign() {
    KSCScanner& scanner = Scanner();
    while (scanner.Unread().size() >= gknStartCodeSize) {
        const auto bytes = scanner.Unread();
        if (!kclIsStartCodeWord(kclLoadBE32(bytes.data()))) {
            scanner.Take(m_uStep);
            continue;
        }

        const uint32_t code = bytes[gknStartCodePrefixSize];
        const uint32_t bodySize = BodySizeToRead(code);
        if (bodySize > 0 && bytes.size() <= gknStartCodeSize + bodySize)
            return kclFail(keErrorEmpty);
        if (!CloseAU(code, scanner.GetOffset()))
            return FALSE;
        ReadHeader(code, bytes.data() + gknStartCodeSize);

        if (code == keCodePicture) {
            m_uStep = m_uAlignment;
            scanner.Take(m_uAlignment - scanner.GetPosition() % m_uAlignment);
        } else if (EndsPicture(code) || code == keCodeUserData) {
            m_uStep = 1;
            scanner.Take(gknStartCodeSize + (code == keCodeGroup ? gknGroupBodySize : bodySize));
        } else {
            scanner.Take(std::max(m_uStep, gknStartCodeSize));
        }
    }
    return TRUE;
}

boolean_t KSCMPEGAUParserVideo::CloseAU(uint32_t code, uint64_t codeOffset) {
    // The first unit begins with the first sequence header, group or picture.
    if (!HasBegun())
        return !EndsPicture(code) || code == keCodeSequenceEnd ||
               PassOver(codeOffset - GetPosition());
    if (!m_bAUOpen || !EndsPicture(code))
        return TRUE;
    if (!MarkAU(static_cast<uint32_t>(codeOffset - GetPosition())))
        return FALSE;
    m_bAUOpen = false;
    return TRUE;
}

void KSCMPEGAUParserVideo::ReadHeader(uint32_t code, const uint8_t* body) {
    if (code == keCodeSequenceHeader) {
        m_settings.GetFromSequenceHeader(body, gknSequenceBodySize);
        SetDuration(m_settings.GetSTCTicksPerFrame());
    } else if (code == keCodeGroup) {
        m_uPictures = 0;
    } else if (code == keCodePicture) {
        // A picture waits for those that are coded after it but shown before it, and for one more
        // period. A B picture is behind its place in the coding order, and is shown at once.
        const uint32_t temporalReference = KSCBitReader(body, gknPictureBodySize).Read(10);
        const uint32_t wait =
            temporalReference >= m_uPictures ? temporalReference - m_uPictures + 1 : 0;
        SetPTS(GetDTS() + KSCMPEGTime::FromTicks(wait * GetDuration().GetTicks()));
        m_bAUOpen = true;
        ++m_uPictures;
    }
}
