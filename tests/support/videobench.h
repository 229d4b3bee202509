// The video encoder device on simulated hardware, driven as a board drives it.
#pragma once

#include <string>
#include <vector>

#include "common/ksdozbringup.h"
#include "common/ksmpgstream.h"
#include "support/files.h"
#include "support/siminterfaces.h"

// The device ids of the simulated boards' models. The SIF variants begin with another chip.
using DeviceIDs = std::vector<uint32_t>;
inline const DeviceIDs gkTwoChips{0xF3, 0xF2};
inline const DeviceIDs gkFourChips{0xF3, 0xF2, 0xF6, 0xF7};
inline const DeviceIDs gkTwoSIFChips{0xF5, 0xF2};
inline const DeviceIDs gkFourSIFChips{0xF5, 0xF2, 0xF6, 0xF7};
inline const DeviceIDs gkEightChips{0xF3, 0xF2, 0xF6, 0xF7, 0xF5, 0xFA, 0xFF, 0xFB};

// With the usual VBV buffer for that resolution. The frame rate is in thousandths.
KSCMPEGStreamVideoSettings VideoSettings(KSCMPEGStreamVideoSettings::tkeResolution resolution,
                                         uint32_t frameRate = 29970, uint32_t bitRate = 1152000);
KSCMPEGStreamVideoSettings SIFSettings();

KSCMPEGVideoEncoderGOP MakeGOP(uint32_t size, uint32_t intraDistance, uint32_t referenceDistance,
                               uint32_t repeatInterval = 1);

// Each step answers false with the library's error.
struct VideoBench {
    static constexpr uint32_t gknChunk = 2048;

    explicit VideoBench(const DeviceIDs& ids);

    KSCMPEGVideoEncoderDOZ& Model() { return *device.GetModel(); }
    KSCSimChip& Chip(uint32_t index) { return *hardware.Chips().Find(deviceIDs.at(index)); }

    // Inside a chip, from the address in that map entry on.
    uint32_t& Entry(uint32_t entry, uint32_t offset = 0, uint32_t chip = 0) {
        return Chip(chip).DRAM()[Model().GetMapEntry(entry) + offset];
    }

    // From the files in `dataDirectory`. An image is left out where the chip has it already.
    bool LoadMap();
    bool LoadImage();
    bool LoadImages();

    // All the way to a prepared model.
    bool BringUp(const KSCMPEGStreamVideoSettings& settings, bool mpeg2 = false);

    // Each frame, collects the report and the bytes.
    bool Encode(int frames);

    // Stops, and goes on until the stream has ended.
    bool Finish();

    const DeviceIDs deviceIDs;
    std::string dataDirectory;
    KSCMPEGVideoEncoderBringUp::trOptions options;

    KSCSimVideoHardware hardware{deviceIDs};
    KSCSimVideoInterface board{hardware};
    KSCMPEGStreamVideo stream{4, 4 * gknChunk};
    KSCMPEGVideoEncoderDevice device;
    KSCMPEGVideoEncoderBringUp steps{device};

    std::vector<std::string> imagesLoaded;
    std::vector<KSCMPEGVideoPicture> reports;
    Bytes output;
};
