// The video access-unit parser: pictures, the fields that each is shown for, and their times.
#include <algorithm>
#include <utility>

#include "common/ksauparser.h"
#include "common/ksbyteorder.h"
#include "common/ksmpgclock.h"
#include "common/ksmpgsequence.h"
#include "common/ksstartcode.h"

namespace {

// The bytes after the start code that are read, or leapt over. Each header has at least as many.
constexpr uint32_t gknSequenceBodySize = gknSequenceFieldsSize;
constexpr uint32_t gknPictureBodySize = gknPictureFieldsSize;
constexpr uint32_t gknGroupBodySize = 4;
constexpr uint32_t gknExtensionIDSize = 1;
constexpr uint32_t gknSequenceExtensionSize = 6;
constexpr uint32_t gknPictureCodingExtensionSize = 5;

uint32_t BodySizeToRead(uint32_t code) {
    if (code == keCodeSequenceHeader)
        return gknSequenceBodySize;
    if (code == keCodeExtension)
        return gknExtensionIDSize;
    return code == keCodePicture ? gknPictureBodySize : 0;
}

// Of an extension, by the identifier in its first byte.
uint32_t ExtensionSizeToRead(uint8_t first) {
    switch (first >> 4) {
    case keExtensionSequence:
        return gknSequenceExtensionSize;
    case keExtensionPictureCoding:
        return gknPictureCodingExtensionSize;
    default:
        return gknExtensionIDSize;
    }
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

// Until the first sequence header, the rate is that of the stream's settings.
void KSCMPEGAUParserVideo::Reset() {
    KSCMPEGAUParser::Reset();
    m_uPictures = 0;
    m_uStep = 1;
    m_nCode = KSCScanner::gknNoStartCode;
    m_bAUOpen = false;
    m_uRateNumerator = 0;
    m_uRateDenominator = 1;
    const KSCMPEGStreamElementary* stream = GetStream();
    const KSCMPEGStreamVideoSettings* settings =
        stream ? stream->GetElementarySettings().GetNthVideoSettings(0) : nullptr;
    if (settings) {
        const auto& rate = KSCMPEGClock::GetPictureRate(settings->GetPictureRate());
        m_uRateNumerator = rate.numerator;
        m_uRateDenominator = rate.numerator != 0 ? rate.denominator : 1;
    }
    m_bProgressive = m_bLowDelay = m_bMPEG2 = false;
    m_bReference = m_bField = false;
    m_uFieldsShown = gknFieldsOfAFrame;
    m_uWait = 0;
    m_uReferenceFields = gknFieldsOfAFrame;
    m_referenceShown.reset();
    m_uFieldsLeft = 0;
    m_bAfterFirstField = false;
}

boolean_t KSCMPEGAUParserVideo::EvParseData(const uint8_t* data, uint32_t length) {
    Scanner().SetData({data, length});
    return m_uAlignment >= gknAlignmentMin ? ParseDataWithAlign() : ParseDataWithoutAlign();
}

boolean_t KSCMPEGAUParserVideo::EvEndOfData() {
    return !m_bAUOpen || MarkPicture(GetBytesParsed());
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
        uint32_t bodySize = BodySizeToRead(code);
        if (bodySize > 0 && !scanner.FetchHeader(bodySize))
            return TRUE;
        if (code == keCodeExtension) {
            bodySize = ExtensionSizeToRead(scanner.GetHeader()[0]);
            if (!scanner.FetchHeader(bodySize))
                return TRUE;
        }
        ReadHeader(code, scanner.GetHeader());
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
        const uint32_t bodySize = code == keCodeExtension ? 0 : BodySizeToRead(code);
        if (bodySize > 0 && bytes.size() <= gknStartCodeSize + bodySize)
            return kclFail(keErrorEmpty);
        if (!CloseAU(code, scanner.GetOffset()))
            return FALSE;
        ReadHeader(code, bytes.subspan(gknStartCodeSize));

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

// A sequence end code belongs to the picture before it.
boolean_t KSCMPEGAUParserVideo::CloseAU(uint32_t code, uint64_t codeOffset) {
    // The first unit begins with the first sequence header, group or picture.
    if (!HasBegun())
        return !EndsPicture(code) || code == keCodeSequenceEnd ||
               PassOver(codeOffset - GetPosition());
    if (!m_bAUOpen || !EndsPicture(code))
        return TRUE;
    return MarkPicture(code == keCodeSequenceEnd ? codeOffset + gknStartCodeSize : codeOffset);
}

// A reference frame is shown when the next one is decoded, so a presentation time that its packet
// gives is the decoding time of the next.
boolean_t KSCMPEGAUParserVideo::MarkPicture(uint64_t end) {
    const bool isReferenceFrame = m_bReference && !m_bLowDelay && !m_bAfterFirstField;
    if (isReferenceFrame && m_referenceShown)
        DecodeNextAt(*m_referenceShown);
    const uint32_t fields = FieldsUntilNext();
    if (!MarkAU(static_cast<uint32_t>(end - GetPosition()), TicksOfFields(fields),
                TicksOfFields(uint64_t{gknFieldsOfAFrame} * m_uWait)))
        return FALSE;
    if (isReferenceFrame)
        m_referenceShown = m_bField ? std::nullopt : GetStampedPTS();
    m_bAUOpen = false;
    return TRUE;
}

// ISO 13818-2, C.9 to C.12: a reference frame is shown when the next one is decoded, and so the
// time after it is that of the reference frame before it. A frame's first field picture is
// followed by its second one field later.
uint32_t KSCMPEGAUParserVideo::FieldsUntilNext() {
    const bool isSecondField = m_bField && m_bAfterFirstField;
    m_bAfterFirstField = m_bField && !isSecondField;
    if (!isSecondField) {
        m_uFieldsLeft = m_bReference && !m_bLowDelay
                            ? std::exchange(m_uReferenceFields, m_uFieldsShown)
                            : m_uFieldsShown;
    }
    const uint32_t fields = m_bAfterFirstField ? 1 : m_uFieldsLeft;
    m_uFieldsLeft -= fields;
    return fields;
}

uint64_t KSCMPEGAUParserVideo::TicksOfFields(uint64_t fields) const {
    if (m_uRateNumerator != 0)
        return fields * KSCMPEGClock::gknTicksPerSecond * m_uRateDenominator /
               (gknFieldsOfAFrame * m_uRateNumerator);
    const KSCMPEGStreamElementary* stream = GetStream();
    const uint64_t frame =
        stream ? stream->GetElementarySettings().GetSTCTicksPerFrame().GetTicks() : 0;
    return fields * frame / gknFieldsOfAFrame;
}

void KSCMPEGAUParserVideo::ReadHeader(uint32_t code, std::span<const uint8_t> body) {
    if (code == keCodeSequenceHeader) {
        trSequenceHeader header;
        kclSequenceHeaderDecode(body, header);
        const auto& rate = KSCMPEGClock::GetPictureRate(header.pictureRate);
        if (rate.numerator != 0) {
            m_uRateNumerator = rate.numerator;
            m_uRateDenominator = rate.denominator;
        }
        m_bProgressive = m_bLowDelay = m_bMPEG2 = false;
    } else if (code == keCodeExtension && !body.empty()) {
        // The sequence extension that follows each sequence header.
        const uint32_t extension = body[0] >> 4;
        if (extension == keExtensionSequence && !m_bMPEG2) {
            trSequenceExtension fields;
            kclSequenceExtensionDecode(body, fields);
            m_bMPEG2 = true;
            m_bProgressive = fields.progressive;
            m_bLowDelay = fields.lowDelay;
            m_uRateNumerator *= fields.rateExtensionN + 1;
            m_uRateDenominator *= fields.rateExtensionD + 1;
        } else if (extension == keExtensionPictureCoding && m_bMPEG2 && m_bAUOpen) {
            trPictureCodingExtension fields;
            kclPictureCodingExtensionDecode(body, fields);
            m_bField = fields.IsFieldPicture();
            m_uFieldsShown = fields.FieldsShown(m_bProgressive);
        }
    } else if (code == keCodeGroup) {
        m_uPictures = 0;
    } else if (code == keCodePicture) {
        // A picture waits for those that are coded after it but shown before it, and for one more
        // period. A B picture is behind its place in the coding order, and is shown at once.
        trPictureHeader header;
        kclPictureHeaderDecode(body, header);
        m_uWait = header.temporalReference >= m_uPictures
                      ? header.temporalReference - m_uPictures + 1
                      : 0;
        m_bReference = header.codingType != KSCMPEGStreamVideo::kePictureB;
        m_bField = false;
        m_uFieldsShown = gknFieldsOfAFrame;
        m_bAUOpen = true;
        ++m_uPictures;
    }
}
