// The 90 kHz system clock, and the picture rates as it counts them.
#pragma once

#include <array>

#include "common/kstypes.h"

class KSCMPEGClock {
public:
    static constexpr uint32_t gknTicksPerSecond = 90000;

    // Of the 27 MHz clock that a PCR counts in full, a tick being every 300th.
    static constexpr uint32_t gknCyclesPerSecond = 27'000'000;

    // Ticks per picture, rounded to the nearest. Adding them up drifts at 23.976 and 59.94 Hz; the
    // exact fraction is in `trPictureRate`.
    static constexpr uint16_t DELTA_23_976 = 3754;
    static constexpr uint16_t DELTA_24 = 3750;
    static constexpr uint16_t DELTA_25 = 3600;
    static constexpr uint16_t DELTA_29_97 = 3003;
    static constexpr uint16_t DELTA_30 = 3000;
    static constexpr uint16_t DELTA_50 = 1800;
    static constexpr uint16_t DELTA_59_94 = 1502;
    static constexpr uint16_t DELTA_60 = 1500;

    // The picture_rate code of a sequence header.
    enum teMPEGPictureRate : int32_t {
        kePictureRateUnknown = 0,
        kePictureRate23_976,
        kePictureRate24,
        kePictureRate25,
        kePictureRate29_97,
        kePictureRate30,
        kePictureRate50,
        kePictureRate59_94,
        kePictureRate60,
    };

    // The kinds of time-stamp field. The high nibble is the field's prefix.
    enum teMPEGTimeStamp : int32_t {
        keTimeStampNone = 0,
        keTimeStampDTS = 0x10,
        keTimeStampPTS = 0x20,  // alone; also the SCR of an MPEG-1 pack
        keTimeStampPTSBeforeDTS = 0x31,
    };

    struct trPictureRate {
        uint32_t numerator;  // pictures per second are exactly numerator / denominator
        uint32_t denominator;
        uint32_t frameRate;  // thousandths of a picture per second
        uint32_t delta;
        uint32_t framesPerSecond;  // as time codes count them
    };

    // By picture_rate code.
    static constexpr std::array<trPictureRate, 9> gkaPictureRates{{
        {0, 1, 0, 0, 0},
        {24000, 1001, 23976, DELTA_23_976, 24},
        {24, 1, 24000, DELTA_24, 24},
        {25, 1, 25000, DELTA_25, 25},
        {30000, 1001, 29970, DELTA_29_97, 30},
        {30, 1, 30000, DELTA_30, 30},
        {50, 1, 50000, DELTA_50, 50},
        {60000, 1001, 59940, DELTA_59_94, 60},
        {60, 1, 60000, DELTA_60, 60},
    }};

    // One field of every row.
    static constexpr auto PictureRateColumn(uint32_t trPictureRate::*field) {
        std::array<uint32_t, gkaPictureRates.size()> column{};
        for (size_t code = 0; code < column.size(); ++code)
            column[code] = gkaPictureRates[code].*field;
        return column;
    }

    // A forbidden or reserved code gives the row of zeros.
    static constexpr const trPictureRate& GetPictureRate(uint32_t code) {
        return gkaPictureRates[code < gkaPictureRates.size() ? code : 0];
    }

    // What the time-code conversions make of a delta: that of 30 Hz when no picture rate is near.
    static constexpr uint32_t DeltaOrDefault(uint32_t delta) {
        return delta < DELTA_60 || delta > DELTA_23_976 ? DELTA_30 : delta;
    }

    static constexpr uint32_t FramesPerSecond(teMPEGPictureRate rate) {
        return GetPictureRate(rate).framesPerSecond;
    }
};
