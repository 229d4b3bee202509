// MPEG-1 audio frame headers and packet headers as plain records, and the figures that go with
// them. Only a function that says so records an error.
#pragma once

#include <array>

#include "common/ksmpgaudiohdr.h"
#include "common/ksmpgtime.h"
#include "common/kstypes.h"

// ---- Audio frames. A layer is the header's code, as in `teAudioLayer`; rates are in kbit/s. ----

// The rate of the forbidden index, and of an unknown layer.
inline constexpr uint32_t gknAudioBitRateInvalid = 0xFFFF;

struct trMPEGAudioHeader {
    boolean_t found = FALSE;
    uint32_t offset = 0;
    std::array<uint8_t, gknAudioHeaderSize> raw{};
    boolean_t inPacket = FALSE;

    uint32_t layer = 0;
    uint32_t bitRateIndex = 0;
    uint32_t frequencyIndex = 0;
    uint32_t mode = 0;
    uint32_t modeExtension = 0;
    uint32_t emphasis = 0;
    boolean_t id = FALSE;
    boolean_t protection = FALSE;  // a CRC follows
    boolean_t padding = FALSE;
    boolean_t copyright = FALSE;
    boolean_t original = FALSE;

    // 0 until `kclMPEGAudioFrameHeaderCalc`.
    uint16_t frameBytes = 0;
    uint16_t samplingRate = 0;  // in Hz
    uint16_t frameRate = 0;     // frames in 1000 s; Layer I has more than the 65535 that it shows
    uint16_t frameTicks = 0;    // at 90 kHz
    uint16_t bitRate = 0;
};

// Whether the two bytes begin an MPEG-1 frame of any layer.
boolean_t kclMPEGAudioFrameSync(const uint8_t* data);

// Decodes the first header in the data, and its offset there; without one the record is empty.
// `header` may be null.
boolean_t kclMPEGAudioHeaderSearch(trMPEGAudioHeader* header, const uint8_t* data, uint32_t length);

// The same for exactly four bytes.
boolean_t kclMPEGAudioHeaderParse(trMPEGAudioHeader* header, const uint8_t* data);

// Fills in the frame's figures, and answers its bit rate. A reserved frequency counts as 44.1 kHz.
uint32_t kclMPEGAudioFrameHeaderCalc(trMPEGAudioHeader* header);

// 0 for the free format.
uint32_t kclMPEGAudioBitRateGet(uint32_t layer, uint32_t index);

// The layer's lowest rate that is at least `bitRate`, or else its highest. 0 stays 0.
uint32_t kclMPEGAudioBitRateUpperGet(uint32_t layer, uint16_t bitRate);

// ---- Packets ----

// With the start code, the most stuffing, an STD field and two time stamps.
inline constexpr uint32_t gknMPEGPacketHeaderSizeMax = 34;

struct trMPEGPacketHeader {
    enum teTimeStamps : uint32_t {
        keTimeStampsAbsent = 0,  // private stream 2 has no place for them
        keTimeStampsNone = KSCMPEGTime::gknNoTimeStamp,
        keTimeStampsDTS = KSCMPEGClock::keTimeStampDTS,
        keTimeStampsPTS = KSCMPEGClock::keTimeStampPTS,
        keTimeStampsBoth = KSCMPEGClock::keTimeStampPTSBeforeDTS,
    };
    using Field = std::array<uint8_t, KSCMPEGTime::gknFieldSize>;

    boolean_t found = FALSE;

    // Known only for a header that was read from a file.
    uint32_t offset = 0;
    uint32_t packetCount = 0;  // the packets before it
    uint8_t streamIndex = 0;   // in the system header; 0xFF when it is not listed

    uint32_t streamID = 0;
    uint16_t headerLength = 0;  // both from the first byte of the start code
    uint32_t packetSize = 0;
    uint16_t packetLength = 0;  // the header's field
    uint16_t stuffingCount = 0;

    boolean_t hasSTD = FALSE;
    std::array<uint8_t, 2> rawSTD{};
    uint32_t stdBufferSize = 0;  // in bytes
    uint16_t stdSize = 0;        // in units
    uint16_t stdUnit = 0;        // 128 or 1024 bytes
    boolean_t stdUnitIs1024 = FALSE;

    teTimeStamps timeStamps = keTimeStampsAbsent;
    Field rawPTS{};
    Field rawDTS{};
    KSCMPEGTime pts;
    KSCMPEGTime dts;

    uint16_t payloadLength = 0;  // 0 too when the header overruns the packet
};

// `packet` begins with the start code and has `gknMPEGPacketHeaderSizeMax` bytes; `header` may be
// null. More than 16 stuffing bytes are `keErrorSyntax`, and a wrong time-stamp prefix is
// `keErrorInvalid`.
boolean_t kclMPEGPacketHeaderParse(trMPEGPacketHeader* header, const uint8_t* packet);

// ---- STD buffers ----

struct trMPEGSTDBufferSize {
    uint16_t size = 0;  // in bytes, like the two limits
    uint16_t factor = 0;
    uint16_t minimum = 0;
    uint16_t maximum = 0;
    uint16_t unitCount = 0;
    uint16_t unit = 0;
    boolean_t unitIs1024 = FALSE;  // else 128
};

// The size becomes factor x rate / 4640, within the limits and at most 63 KiB; then it is scaled.
uint32_t kclMPEGSTDBufferSizeGet(trMPEGSTDBufferSize* buffer, uint32_t rate);

// Rounds the size up to whole units, as far as 16 bits allow, and answers the unit.
uint32_t kclMPEGSTDBufferSizeScale(trMPEGSTDBufferSize* buffer);

// ---- Codes and fields ----

// Frames in 1000 s for a picture_rate code; 0 for a forbidden or reserved one.
uint16_t kclMPEGFrameRateGet(int code);

// Whether the start code's value belongs to the system layer.
boolean_t kclMPEGSCIsSystem(int code);

// Writes a 22-bit rate between its markers, and answers the 3 bytes written.
uint32_t kclMPEGRatePut(uint8_t* field, uint32_t rate);
