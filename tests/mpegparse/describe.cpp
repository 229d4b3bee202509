/*
 * Turns detection results into values that tests can compare: the settings of each stream become a
 * short string, and plain bytes become a detected type by running the probes directly, without a
 * stream object.
 */
#include "mpegparse/describe.h"

#include <algorithm>

#include "common/ksformat.h"
#include "common/ksmpgsysset.h"

namespace {

using Settings = KSCMPEGStreamSettings;

std::string Describe(const Settings& settings) {
    // Video is tried first; settings without it must hold audio.
    if (const auto* video = settings.GetNthVideoSettings(0)) {
        return kclFormatString("%X %ux%u %u", video->GetStreamID(), video->GetHorizontalSize(),
                               video->GetVerticalSize(), video->GetFrameRate());
    }
    const KSCMPEGStreamAudioSettings& audio = *settings.GetNthAudioSettings(0);
    // The layer's index counts from 0, so index 1 prints as layer 2.
    return kclFormatString(
        "%X layer %u %u %u", audio.GetStreamID(), audio.ToIndex(audio.GetLayer()) + 1,
        audio.ToSamplesPerSecond(audio.GetSamplingFrequency()), audio.GetBitRate().bps());
}

}  // namespace

std::vector<std::string> StreamsOf(const KSCMPEGStream& stream) {
    if (stream.IsElementary())
        return {Describe(stream.GetCommonSettings())};
    std::vector<std::string> streams;
    const auto& system = static_cast<const KSCMPEGStreamSystem&>(stream);
    for (const auto& entry : system.GetSystemSettings().GetSettingsList()) {
        streams.push_back(Describe(*entry));
        if (stream.GetType() == Settings::keTypeMPEG2Transport) {
            streams.back() += kclFormatString(
                " PID %X",
                KSCMPEGStreamElementarySettings::TypeSafeDownCast(entry.get())->GetPID());
        }
    }
    // Sorts the finished text, so C0 comes before E0 whatever order the list had.
    std::sort(streams.begin(), streams.end());
    return streams;
}

KSCMPEGStreamTypeDetector::tkeStreamType DetectType(const Bytes& bytes) {
    struct Detector : KSCMPEGStreamTypeDetector {};
    Detector detector;
    const auto size = static_cast<uint32_t>(bytes.size());
    // The four probes gather their evidence in one detector. Elimination works on what they found,
    // so it has to follow them and precede the question for the type.
    detector.DetectLeadingPack(bytes.data(), size);
    detector.DetectMPEG2TransportPackets(bytes.data(), size);
    detector.DetectStartCodes(bytes.data(), size);
    detector.DetectElementaryAudioFrames(bytes.data(), size);
    detector.EliminateStreamTypes();
    return detector.GetStreamType();
}
