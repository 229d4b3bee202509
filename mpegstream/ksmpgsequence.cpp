/*
 * Unpacks the fixed fields of a sequence header and of its MPEG-2 extension as raw values, leaving
 * it to the caller to combine the two. An overrun is tested once after the last field, so the
 * contents count only when the result is true.
 */
#include "common/ksmpgsequence.h"

#include "common/ksbits.h"

// ISO 11172-2, 2.4.2.3
bool kclSequenceHeaderDecode(std::span<const uint8_t> bytes, trSequenceHeader& header) {
    KSCBitReader bits(bytes);
    header.horizontalSize = bits.Read(12);
    header.verticalSize = bits.Read(12);
    header.aspectRatio = bits.Read(4);
    header.pictureRate = bits.Read(4);
    header.bitRateUnits = bits.Read(18);
    header.marker = bits.ReadFlag();
    header.vbvUnits = bits.Read(10);
    header.constrained = bits.ReadFlag();
    header.loadIntraMatrix = bits.ReadFlag();
    header.loadNonIntraMatrix = bits.ReadFlag();
    return !bits.IsOverrun();
}

// ISO 13818-2, 6.2.2.3
bool kclSequenceExtensionDecode(std::span<const uint8_t> bytes, trSequenceExtension& extension) {
    KSCBitReader bits(bytes);
    bits.Skip(4);  // extension_start_code_identifier
    extension.profileAndLevel = bits.Read(8);
    extension.progressive = bits.ReadFlag();
    extension.chromaFormat = bits.Read(2);
    // The high bits above the 12 in the sequence header: an extension of 1 with a header size of 0
    // means a width of 4096.
    extension.horizontalExtension = bits.Read(2);
    extension.verticalExtension = bits.Read(2);
    extension.bitRateExtension = bits.Read(12);
    bits.Skip(1);  // marker
    extension.vbvExtension = bits.Read(8);
    extension.lowDelay = bits.ReadFlag();
    extension.rateExtensionN = bits.Read(2);
    extension.rateExtensionD = bits.Read(5);
    return !bits.IsOverrun();
}
