// Decoders of the video picture header and of its MPEG-2 coding extension, and the fields that a
// picture is shown for. None records an error.
#pragma once

#include <cstdint>
#include <span>

// The fixed fields of a picture header, after the start code.
struct trPictureHeader {
    uint32_t temporalReference = 0;
    uint32_t codingType = 0;  // 1 I, 2 P, 3 B, 4 D
    uint32_t vbvDelay = 0;
};

// The bytes that hold them.
inline constexpr uint32_t gknPictureFieldsSize = 4;

// Fields past the end of the bytes decode as 0, and the answer is then false.
bool kclPictureHeaderDecode(std::span<const uint8_t> bytes, trPictureHeader& header);

// The values of extension_start_code_identifier that are read.
enum teVideoExtension : uint32_t { keExtensionSequence = 1, keExtensionPictureCoding = 8 };

// By picture_structure.
enum tePictureStructure : uint32_t {
    kePictureTopField = 1,
    kePictureBottomField = 2,
    kePictureFrame = 3,
};

// The fields of a picture coding extension as it codes them, up to progressive_frame.
struct trPictureCodingExtension {
    uint32_t fCodes = 0;  // the four f_codes, forward horizontal first
    uint32_t intraDCPrecision = 0;
    uint32_t pictureStructure = kePictureFrame;
    bool topFieldFirst = false;
    bool framePredFrameDCT = false;
    bool concealmentMotionVectors = false;
    bool qScaleType = false;
    bool intraVLCFormat = false;
    bool alternateScan = false;
    bool repeatFirstField = false;
    bool chroma420Type = false;
    bool progressiveFrame = false;

    constexpr bool IsFieldPicture() const { return pictureStructure != kePictureFrame; }

    // The fields that the frame of this picture is shown for (ISO 13818-2, 6.3.10): two, one more
    // for a repeated first field, and in a progressive sequence the whole frame twice or three
    // times over. A field picture's frame shows its two fields.
    constexpr uint32_t FieldsShown(bool progressiveSequence) const {
        if (!repeatFirstField || IsFieldPicture())
            return 2;
        if (!progressiveSequence)
            return 3;
        return topFieldFirst ? 6 : 4;
    }
};

// The fields of a frame that has no coding extension, as MPEG-1's pictures.
inline constexpr uint32_t gknFieldsOfAFrame = 2;

// Takes the bytes after the extension's start code, which begin with the identifier that marks a
// picture coding extension; the caller checks it. Fields past their end decode as 0, and the answer
// is then false.
bool kclPictureCodingExtensionDecode(std::span<const uint8_t> bytes,
                                     trPictureCodingExtension& extension);
