/*
 * Unpacks the fixed fields of a picture header and of its MPEG-2 coding extension from the bytes
 * after the start code. Both functions read straight through and test for an overrun once at the
 * end, so the fields may be used only when the result is true.
 */
#include "common/ksmpgpicture.h"

#include "common/ksbits.h"

// ISO 11172-2, 2.4.2.5; ISO 13818-2, 6.2.3
bool kclPictureHeaderDecode(std::span<const uint8_t> bytes, trPictureHeader& header) {
    KSCBitReader bits(bytes);
    header.temporalReference = bits.Read(10);
    header.codingType = bits.Read(3);
    header.vbvDelay = bits.Read(16);
    return !bits.IsOverrun();
}

// ISO 13818-2, 6.2.3.1
bool kclPictureCodingExtensionDecode(std::span<const uint8_t> bytes,
                                     trPictureCodingExtension& extension) {
    KSCBitReader bits(bytes);
    bits.Skip(4);  // extension_start_code_identifier
    // Four codes of four bits each stay packed in one value.
    extension.fCodes = bits.Read(16);
    extension.intraDCPrecision = bits.Read(2);
    extension.pictureStructure = bits.Read(2);
    extension.topFieldFirst = bits.ReadFlag();
    extension.framePredFrameDCT = bits.ReadFlag();
    extension.concealmentMotionVectors = bits.ReadFlag();
    extension.qScaleType = bits.ReadFlag();
    extension.intraVLCFormat = bits.ReadFlag();
    extension.alternateScan = bits.ReadFlag();
    extension.repeatFirstField = bits.ReadFlag();
    extension.chroma420Type = bits.ReadFlag();
    extension.progressiveFrame = bits.ReadFlag();
    return !bits.IsOverrun();
}
