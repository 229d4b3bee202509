/*
 * Turns MPEG header fields, start codes and stream ids into display text. Words come either from
 * the constant arrays below or from the string table grKCLSRTable, which is addressed by the
 * teText numbers. Nothing is remembered between calls, and results go into memory that the caller
 * passes in. A stream name takes two stages: StreamNameOf picks a text and a number, and
 * kclMPEGStreamNameFormat then puts the number into the text.
 */
#include "common/ksmpgnames.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/kserror.h"
#include "common/ksformat.h"
#include "common/ksmpgdecode.h"
#include "common/ksmpgstream.h"
#include "common/kssrt.h"
#include "common/ksstartcode.h"
#include "common/ksstrans.h"

namespace {

// The values are keys into the string table. Most follow by counting on from the group's first
// entry, so an entry inserted in the middle would shift the keys after it: keTextPacket is 0xD30B
// only because eleven entries precede it in its group.
enum teText : int32_t {
    keTextVariableDelay = 0xD100,

    keTextSystem = 0xD200,
    keTextDataStream,
    keTextVideoStream,
    keTextAudioStream,
    keTextPaddingStream,
    keTextPrivateStream,
    keTextReservedStream,
    keTextInvalidStream,

    keTextPicture = 0xD300,
    keTextUserData,
    keTextSequenceHeader,
    keTextSequenceError,
    keTextExtension,
    keTextSequenceEnd,
    keTextGroup,
    keTextPack,
    keTextSystemHeader,
    keTextProgramEnd,
    keTextSlice,
    keTextPacket,
    keTextReservedCode = 0xD30D,

    // In the First/Last pairs the code is added to First, and Last doubles as the fallback. Aspect
    // ratio codes 0 to 14 have their own texts, and 15 shares 0xF80F with out-of-range codes.
    keTextAspectRatioFirst = 0xF800,
    keTextAspectRatioLast = 0xF80F,
    keTextPictureRateFirst = 0xF900,
    keTextPictureRateLast = 0xF909,
};

constexpr uint16_t gknVBVDelayVariable = 0xFFFF;
// Below this size kclMPEGStreamNameGet gives an empty text instead of a name cut short.
constexpr uint32_t gknStreamNameSizeMin = 32;

// Both ends are inclusive; a single code has first equal to last.
struct trCodeText {
    uint32_t first;
    uint32_t last;
    teText text;
};

// Searched from the top, and the first matching row wins.
constexpr trCodeText gkaCodeTexts[] = {
    {keCodePicture, keCodePicture, keTextPicture},
    {keCodeSliceFirst, keCodeSliceLast, keTextSlice},
    {keCodeUserData, keCodeUserData, keTextUserData},
    {keCodeSequenceHeader, keCodeSequenceHeader, keTextSequenceHeader},
    {keCodeSequenceError, keCodeSequenceError, keTextSequenceError},
    {keCodeExtension, keCodeExtension, keTextExtension},
    {keCodeSequenceEnd, keCodeSequenceEnd, keTextSequenceEnd},
    {keCodeGroup, keCodeGroup, keTextGroup},
    {keCodeProgramEnd, keCodeProgramEnd, keTextProgramEnd},
    {keCodePack, keCodePack, keTextPack},
    {keCodeSystemHeader, keCodeSystemHeader, keTextSystemHeader},
    {keCodeProgramStreamMap, keCodeProgramStreamDirectory, keTextPacket},
};

// By the header's codes.
constexpr const char* gkaLayerTexts[] = {"Reserved", "III", "II", "I"};
constexpr const char* gkaModeTexts[] = {"stereo", "joint_stereo", "dual_channel", "single_channel"};
constexpr const char* gkaEmphasisTexts[] = {"none", "50/15 usec", "reserved", "CCITT J.17"};

// Taking the field by reference to an array lets the compiler supply its size; a plain pointer
// would not compile. Callers also pass table texts as the format itself, so those texts must not
// contain a percent sign.
template <size_t Size, class... Args>
void Print(char (&field)[Size], const char* format, const Args&... args) {
    kclFormat(field, Size, format, args...);
}

const char* YesNo(boolean_t flag) {
    return flag ? "yes" : "no";
}

// A code without a text of its own gets the last.
uint32_t LoadNth(char* buffer, uint32_t size, teText first, teText last, int code) {
    // With the picture rates, code 3 loads 0xF903, while 9 or -1 loads 0xF909. The test against
    // zero keeps a negative code from reaching keys below the range.
    return grKCLSRTable.Load(buffer, size, code >= 0 && code < last - first ? first + code : last);
}

// The text for a stream, and the number that goes into it.
std::pair<teText, int> StreamNameOf(int id) {
    // Last minus first works as a mask because each range has a power of two of ids and starts at
    // a multiple of it: video runs from 0xE0 to 0xEF, so the mask is 0x0F and id 0xE3 becomes
    // video stream 4.
    constexpr int dataOrVideoMask = keCodeVideoLast - keCodeVideoFirst;
    constexpr int audioMask = keCodeAudioLast - keCodeAudioFirst;
    // The ranges are tested from the top down, so each test needs only one bound. The order must
    // stay as it is, or an audio test would also catch video ids.
    if (id > int{keCodeVideoLast})
        return {keTextDataStream, (id & dataOrVideoMask) + 1};
    if (id >= int{keCodeVideoFirst})
        return {keTextVideoStream, (id & dataOrVideoMask) + 1};
    if (id >= int{keCodeAudioFirst})
        return {keTextAudioStream, (id & audioMask) + 1};
    switch (id) {
    case keCodePrivate1:
        return {keTextPrivateStream, 1};
    case keCodePrivate2:
        return {keTextPrivateStream, 2};
    case keCodePadding:
        return {keTextPaddingStream, 0};
    case keCodeProgramStreamMap:
        return {keTextReservedStream, 0};
    default:
        // The number shown here is the id itself, not a count from one.
        return {keTextInvalidStream, id};
    }
}

}  // namespace

boolean_t kclMPEGAudioHeaderToText(trMPEGAudioHeaderText* text, const trMPEGAudioHeader* header) {
    if (!text || !header)
        return kclFail(keErrorNoFileInfo);
    // A mode outside the table is refused before any field is written, whereas an unknown layer or
    // emphasis is shown as reserved.
    if (header->mode >= std::size(gkaModeTexts))
        return kclFail(keErrorInternal);

    // This checked index is only for the text; the bit rate lookup further down gets the header's
    // own layer.
    const uint32_t layer =
        header->layer < std::size(gkaLayerTexts) ? header->layer : uint32_t{keAudioLayerReserved};
    const uint32_t emphasis = header->emphasis < std::size(gkaEmphasisTexts)
                                  ? header->emphasis
                                  : uint32_t{keAudioEmphasisReserved};
    const uint32_t hertz =
        kclAudioSamplingRate(static_cast<teAudioFrequency>(header->frequencyIndex));

    Print(text->id, header->id ? "Audio" : "Reserved");
    Print(text->layer, gkaLayerTexts[layer]);
    Print(text->bitRate, "%u kbps", kclMPEGAudioBitRateGet(header->layer, header->bitRateIndex));
    // One decimal, cut off and not rounded: 44100 gives 44.1 kHz, and 22050 gives 22.0 kHz.
    Print(text->samplingFrequency, "%u.%u kHz", hertz / 1000, hertz % 1000 / 100);
    Print(text->mode, gkaModeTexts[header->mode]);
    Print(text->original, header->original ? "original" : "copy");
    Print(text->emphasis, gkaEmphasisTexts[emphasis]);
    Print(text->crc, YesNo(header->protection));
    Print(text->padding, YesNo(header->padding));
    Print(text->copyright, YesNo(header->copyright));
    return TRUE;
}

char kclMPEGPictureTypeGet(int type) {
    return KSCMPEGStreamVideo::PictureTypeToChar(
        static_cast<KSCMPEGStreamVideo::tkePictureType>(type));
}

// A null text counts as no match.
boolean_t kclMPEGStrIsCDROM(const char* text) {
    return text && kclStrCompareNoCase(text, "CDROM") == 0;
}

// ---- From the string table ----

uint32_t kclMPEGVBVDelayToStr(char* buffer, uint32_t size, uint16_t delay) {
    // In a picture header 0xFFFF marks a variable bit rate, not a delay, so it gets words; 0xFFFE
    // would still print as 65534.
    return delay == gknVBVDelayVariable ? grKCLSRTable.Load(buffer, size, keTextVariableDelay)
                                        : kclFormat(buffer, size, "%u", delay);
}

uint32_t kclMPEGSystemNameGet(char* buffer, uint32_t size) {
    return grKCLSRTable.Load(buffer, size, keTextSystem);
}

uint32_t kclMPEGPelAspectRatioGet(char* buffer, uint32_t size, int code) {
    return LoadNth(buffer, size, keTextAspectRatioFirst, keTextAspectRatioLast, code);
}

uint32_t kclMPEGPictureRateGet(char* buffer, uint32_t size, int code) {
    return LoadNth(buffer, size, keTextPictureRateFirst, keTextPictureRateLast, code);
}

uint32_t kclMPEGSCNameGet(char* buffer, uint32_t size, int code) {
    // As an unsigned value a negative code becomes very large, so it falls past the rows to the
    // reserved text.
    const auto value = static_cast<uint32_t>(code);
    for (const auto& [first, last, text] : gkaCodeTexts) {
        if (value >= first && value <= last)
            return grKCLSRTable.Load(buffer, size, text);
    }
    return grKCLSRTable.Load(buffer, size, keTextReservedCode);
}

uint32_t kclMPEGStreamNameGet(char* buffer, uint32_t size, int streamID) {
    if (size < gknStreamNameSizeMin)
        return kclFormat(buffer, size, "");
    const auto [text, number] = StreamNameOf(streamID);
    return kclMPEGStreamNameFormat(buffer, size, grKCLSRTable.Load(text), number);
}

// Puts the number in place of the first integer conversion in the line. The line is never used as
// a format: the part before, the conversion alone and the part after are written one by one. With
// "Video Stream %d" and 3, the parts are 13, 1 and 0 characters long, and 14 is returned.
uint32_t kclMPEGStreamNameFormat(char* buffer, uint32_t size, const char* line, int number) {
    for (const char* sign = std::strchr(line, '%'); sign; sign = std::strchr(sign + 1, '%')) {
        // Steps over flags, width, precision and length, so that letter points at the conversion
        // character.
        const char* letter = sign + 1 + std::strspn(sign + 1, "-+#.0123456789hl");
        char conversion[16] = {};
        // strspn also gives 0 at the end of the line, which rejects a lone percent sign there. The
        // length test leaves room for the terminator, which the zero-filled array already holds.
        if (std::strspn(letter, "diouxX") == 0 || letter + 1 - sign >= std::ssize(conversion))
            continue;
        std::copy(sign, letter + 1, conversion);

        const auto before = static_cast<uint32_t>(sign - line);
        // The limit counts the terminator, so before + 1 cuts the line just ahead of the percent
        // sign.
        uint32_t length = kclFormat(buffer, std::min(size, before + 1), "%s", line);
        // The offsets rely on kclFormat returning the characters actually stored; a larger count
        // would make size - length wrap round.
        length += kclFormat(buffer + length, size - length, conversion, number);
        return length + kclFormat(buffer + length, size - length, "%s", letter + 1);
    }
    // Without a usable conversion the number is dropped and the line is copied as it stands.
    return kclFormat(buffer, size, "%s", line);
}
