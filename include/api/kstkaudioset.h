// The settings of an audio stream.
#pragma once

#include "api/kstksettings.h"

class KSCMPEGStreamAudioSettings;

// New settings are Layer II stereo at 44.1 kHz and 224 kbit/s. The texts are static.
class KSTKCMPEGStreamAudioSettings : public KSTKCMPEGStreamElementarySettings {
public:
    KSTKCMPEGStreamAudioSettings();
    KSTKCMPEGStreamAudioSettings(const KSTKCMPEGStreamAudioSettings& other);
    explicit KSTKCMPEGStreamAudioSettings(const KSCMPEGStreamAudioSettings& settings);
    KSTKCMPEGStreamAudioSettings& operator=(const KSTKCMPEGStreamAudioSettings& other);
    bool operator==(const KSTKCMPEGStreamAudioSettings& other) const;

    KSTKCMPEGStreamAudioSettings* GetAudioSettings() const override;

    void SetLayer(tkeLayer layer);
    void SetLayerI() { SetLayer(keLayerI); }
    void SetLayerII() { SetLayer(keLayerII); }
    void SetLayerIII() { SetLayer(keLayerIII); }
    tkeLayer GetLayer() const;
    tkeLayer GetLayer(tkeLayer& layer) const { return layer = GetLayer(); }

    // As in "Layer II"; an unknown code reads "Layer I".
    const char* Layer() const;

    void SetAudioMode(tkeAudioMode mode);
    void SetAudioModeStereo() { SetAudioMode(keModeStereo); }
    void SetAudioModeJointStereo() { SetAudioMode(keModeJointStereo); }
    void SetAudioModeDualChannel() { SetAudioMode(keModeDualChannel); }
    void SetAudioModeSingleChannel() { SetAudioMode(keModeSingleChannel); }
    tkeAudioMode GetAudioMode() const;
    tkeAudioMode GetAudioMode(tkeAudioMode& mode) const { return mode = GetAudioMode(); }

    // As in "Joint Stereo", or "<Unknown>".
    const char* AudioMode() const;

    void SetSamplingFrequency(tkeSamplingFrequency frequency);
    void SetSamplingFrequency_32kHz() { SetSamplingFrequency(keSamplingFrequency32kHz); }
    void SetSamplingFrequency_44_1kHz() { SetSamplingFrequency(keSamplingFrequency44_1kHz); }
    void SetSamplingFrequency_48kHz() { SetSamplingFrequency(keSamplingFrequency48kHz); }
    tkeSamplingFrequency GetSamplingFrequency() const;
    tkeSamplingFrequency GetSamplingFrequency(tkeSamplingFrequency& frequency) const {
        return frequency = GetSamplingFrequency();
    }

    // "44.1 kHz" and 44100; for an unknown code "Undefined" and 0.
    const char* SamplingFrequency() const;
    unsigned int SamplesPerSecond() const;

    // The stream is made of PES packets rather than bare frames.
    void SetPES(boolean_t pes);
    boolean_t IsPES() const;

    // In bytes, with or without the padding slot; 0xFFFFFFFF without a bit rate or a frequency.
    unsigned int GetFrameSize(boolean_t padding) const;
    unsigned int GetFrameSize(unsigned int& bytes, boolean_t padding) const {
        return bytes = GetFrameSize(padding);
    }

    // In bytes of 16-bit samples.
    unsigned int GetUncompressedFrameSize() const;
    unsigned int GetUncompressedFrameSize(unsigned int& bytes) const {
        return bytes = GetUncompressedFrameSize();
    }
};
