/*
 * Takes a video encoder device on simulated hardware from bring-up to the end of its stream.
 * BringUp begins the steps, loads the map and the images and prepares the device, in that order,
 * and stops at the first failure. Encode then advances the hardware frame by frame, gathering
 * picture reports in `reports` and stream bytes in `output`. Finish stops the transport and uses
 * Encode again to fetch the rest.
 */
#include "support/videobench.h"

#include <filesystem>

#include "common/ksfildata.h"
#include "common/ksintbuffer.h"
#include "common/ksstrans.h"
#include "common/kstable.h"
#include "support/locations.h"
#include "support/pools.h"

namespace {

// A copy of a data file under a path that is short enough for the library. Empty when it is
// missing.
std::string Locate(const TempDir& temp, const std::string& directory, char* name) {
    // Changes the caller's buffer, so the name that LoadImage adds to `imagesLoaded` is in lower
    // case too.
    kclStrToLower(name);
    const std::string path = directory + "/" + name + ".dat";
    if (!std::filesystem::exists(path)) {
        kclFailFile(keErrorLocate, name);
        return {};
    }
    // The copy belongs to the caller's `temp`, which has to live until the file has been read.
    return temp.Write(name, ReadFile(path));
}

}  // namespace

KSCMPEGStreamVideoSettings VideoSettings(KSCMPEGStreamVideoSettings::tkeResolution resolution,
                                         uint32_t frameRate, uint32_t bitRate) {
    KSCMPEGStreamVideoSettings settings;
    settings.SetFrameRate(frameRate);
    settings.SetResolution(resolution);
    settings.SetBitRate(KSCMPEGBitRate::FromBps(bitRate));
    settings.CalculateVBVBufferSize();
    return settings;
}

KSCMPEGStreamVideoSettings SIFSettings() {
    return VideoSettings(KSCMPEGStreamVideoSettings::keResolutionSIF);
}

KSCMPEGVideoEncoderGOP MakeGOP(uint32_t size, uint32_t intraDistance, uint32_t referenceDistance,
                               uint32_t repeatInterval) {
    KSCMPEGVideoEncoderGOP gop;
    gop.size = size;
    gop.intraDistance = intraDistance;
    gop.referenceDistance = referenceDistance;
    gop.repeatInterval = repeatInterval;
    return gop;
}

VideoBench::VideoBench(const DeviceIDs& ids)
    : deviceIDs(ids),
      dataDirectory(BuildPath("sim/data")),
      device(&board, static_cast<uint32_t>(ids.size()), ids.data(), &stream, gknChunk) {}

bool VideoBench::LoadMap() {
    const TempDir temp;
    char name[32];
    Model().GetMapName(name, sizeof name);
    const std::string path = Locate(temp, dataDirectory, name);
    KSCIntBuffer map(Model().GetMapLength(), 32);
    // The order matters: the table is not opened without a path, and the steps get the map only
    // after it has loaded.
    return !path.empty() && KSCTableTextFile(KSCFileName(path.c_str())).Load(map, "Map") &&
           steps.LoadMap(map);
}

bool VideoBench::LoadImage() {
    // Nothing is read for an image that is already there; its step is finished, but `imagesLoaded`
    // gets no entry.
    if (Model().IsDownloaded())
        return steps.FinishImage();
    const TempDir temp;
    char name[32];
    Model().GetDownloadImageName(name, sizeof name);
    const std::string path = Locate(temp, dataDirectory, name);
    KSCFileBinaryData image(KSCFileName(path.c_str()), Model().GetDownloadImageKey());
    // The path is tested first, so a file that Locate did not find is never opened.
    if (path.empty() || !image.OpenFor(KSCFile::keAccessRead))
        return false;
    // One buffer serves for all blocks, and the tag is asked for only after a successful fetch. A
    // failure leaves without FinishImage and without an entry in `imagesLoaded`.
    for (KSCBuffer block(16384); image.IsMore();) {
        if (!image.BlockFetch(block) || !steps.LoadImageBlock(image.GetBlockTag(), block))
            return false;
    }
    imagesLoaded.push_back(name);
    return steps.FinishImage();
}

bool VideoBench::LoadImages() {
    // There may be several images in a row. The loop relies on FinishImage, called by LoadImage,
    // to move the step on.
    while (steps.GetStep() == KSCMPEGVideoEncoderBringUp::keStepImage) {
        if (!LoadImage())
            return false;
    }
    return true;
}

bool VideoBench::BringUp(const KSCMPEGStreamVideoSettings& settings, bool mpeg2) {
    return steps.Begin(settings, mpeg2, options) && LoadMap() && LoadImages() && steps.Prepare();
}

bool VideoBench::Encode(int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        hardware.NextFrame();
        const KSCMPEGVideoPicture* report = nullptr;
        if (!steps.FetchPicture(report))
            return false;
        // The pointer stays null when the fetch succeeds without a picture to report, which is no
        // failure.
        if (report)
            reports.push_back(*report);
        // Processes at least once a frame and goes on while the collector holds bytes. The stream
        // is emptied in each round, so data does not pile up in it between calls.
        do {
            if (!device.Process())
                return false;
            const Bytes bytes = TakeAll(stream);
            output.insert(output.end(), bytes.begin(), bytes.end());
        } while (device.GetCollector()->GetBytesCollected() > 0);
    }
    return true;
}

bool VideoBench::Finish() {
    constexpr int gknLongestPostroll = 4;  // frames
    // The stream must reach its end within four frames after the stop; otherwise the result is
    // `keErrorHardwareTimeout`. If stopping or encoding fails, that error stands, since the last
    // test is not reached.
    return device.TransportStop() && Encode(gknLongestPostroll) &&
           (stream.IsEOS() || kclFail(keErrorHardwareTimeout));
}
