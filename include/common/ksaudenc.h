// The MPEG audio encoder: a program on the board's DSP, driven by short strings of command bytes.
#pragma once

#include <array>
#include <initializer_list>

#include "common/ksmpgaudioset.h"
#include "common/ksstrenc.h"

class KSCDeviceCPU;
class KSCGain;

// It is prepared from a successful `Prepare` to the next `Initialize`, `Stop` or `Close`. Meanwhile
// settings and gain reach the program at once; at other times they wait for the next `Prepare`. A
// command that the message FIFO refuses is `keErrorDevice`, and a failure changes nothing.
class KSCMPEGAudioEncoder : public KSCMPEGStreamEncoder {
public:
    enum teCommand : uint8_t {
        keCommandFrequency = 0x10,  // plus a `teAudioFrequency`
        keCommandPause = 0x20,
        keCommandStart = 0x21,  // also continues
        keCommandPacketsOn = 0x22,
        keCommandPacketsOff = 0x23,
        keCommandStop = 0x25,
        keCommandFlag1On = 0x26,
        keCommandFlag1Off = 0x27,
        keCommandMode = 0x30,       // plus a `teAudioMode`
        keCommandGain = 0x60,       // and a byte, as from `GetGainParam`
        keCommandBitRate = 0x61,    // and a byte, in `gknBitRateUnit`
        keCommandStartWord = 0x83,  // and four bytes, the most significant first
        keCommandFlag2On = 0x90,
        keCommandFlag2Off = 0x91,
        keCommandFlag3On = 0x92,
        keCommandFlag3Off = 0x93,
    };

    enum teMapEntry : uint32_t {
        keMapTrailingCount,  // the DSP address of the number of bits that end the stream
        keMapTrailingBits,   // the DSP address of those bits
        keMapOptions,        // not 0 when the program knows flags 2 and 3
        keMapLength,
    };

    static constexpr const char* gkszMapName = "audiomap";
    static constexpr const char* gkszImageName = "audio";
    static constexpr uint32_t gknImageKey = 0x4B534145;  // "KSAE"
    static constexpr uint32_t gknImageTag = 0;

    static constexpr uint32_t gknBitRateUnit = 8000;  // bit/s
    static constexpr uint32_t gknSettingsMessageSize = 4;
    static constexpr uint32_t gknMessageFailed = 0xFFFFFFFF;

    // Stores the commands for frequency, mode and bit rate, and answers their size. Settings that
    // fail `Verify` answer 0, and the other failures `gknMessageFailed`.
    static uint32_t SettingsToMessage(uint8_t* message, uint32_t size,
                                      const KSCMPEGStreamAudioSettings& settings);

    // Left in the high four bits and right in the low: 0 to 15 steps of 1.5 dB, rounded up.
    static uint32_t GetGainParam(const KSCGain& left, const KSCGain& right);

    // Borrows all four, none of which is null.
    KSCMPEGAudioEncoder(KSCDeviceCPU* dsp, KSCMemory* memory, KSCInputFIFO* encodeFIFO,
                        KSCOutputFIFO* messageFIFO)
        : m_pDSP(dsp), m_pMemory(memory), m_pEncodeFIFO(encodeFIFO), m_pMessageFIFO(messageFIFO) {}
    KSCMPEGAudioEncoder(const KSCMPEGAudioEncoder&) = delete;

    KSCMPEGStreamSettings::tkeType GetType() const override;

    // Loads the start message and runs the DSP, whose program has a second to take the message.
    boolean_t Prepare() override;
    boolean_t IsPrepared() const { return m_bPrepared; }

    // While prepared, another sampling frequency or PES flag is `keErrorWrongState`. The program is
    // never told the layer.
    [[nodiscard]] boolean_t SetSettings(const KSCMPEGStreamAudioSettings& settings);
    const KSCMPEGStreamAudioSettings& GetSettings() const { return m_settings; }

    [[nodiscard]] boolean_t SetGain(const KSCGain& left, const KSCGain& right);

    // These two only store, even while prepared.
    boolean_t SetBitRate(const KSCMPEGBitRate& rate) override;
    boolean_t MuteChannels(boolean_t left, boolean_t right);

    const KSCMPEGBitRate& GetBitRate() const override { return m_settings.GetBitRate(); }
    boolean_t IsLeftMuted() const { return m_bMuteLeft; }
    boolean_t IsRightMuted() const { return m_bMuteRight; }

    void SetMapEntry(uint32_t index, uint32_t value) override;
    uint32_t GetMapEntry(teMapEntry entry) const { return m_map[entry]; }
    uint32_t GetMapLength() const override { return keMapLength; }
    uint32_t GetMapName(char* name, uint32_t size) override;
    uint32_t GetDownloadImageName(char* name, uint32_t size) override;
    uint32_t GetDownloadImageKey() override { return gknImageKey; }
    KSCMemory* GetDownloadImageMemory(uint32_t tag) override;

    // The image is needed anew for every run.
    virtual boolean_t IsDownloaded() { return FALSE; }

    boolean_t TransportStart() override { return Send({keCommandStart}); }
    boolean_t TransportStop() override { return Send({keCommandStop}); }
    boolean_t TransportPause() override { return Send({keCommandPause}); }
    boolean_t TransportContinue() override { return Send({keCommandStart}); }

    // The program has no clock. These record no error.
    boolean_t TransportStart(const KSCTimecode&) override { return FALSE; }
    boolean_t TransportStop(const KSCTimecode&) override { return FALSE; }
    boolean_t TransportPause(const KSCTimecode&) override { return FALSE; }
    boolean_t TransportContinue(const KSCTimecode&) override { return FALSE; }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override { return TRUE; }
    boolean_t EvStop() override;
    boolean_t EvClose() override;

    // Passed to the program in the start message. What they mean is between the program and a
    // derived class that sets them.
    struct trStartOptions {
        bool flag1 = false;
        bool flag2 = false;
        bool flag3 = false;
        uint32_t word = 0;
    };
    void SetStartOptions(const trStartOptions& options) { m_rStart = options; }

private:
    using StartMessage = std::array<uint8_t, 16>;

    uint32_t BuildStartMessage(StartMessage& message) const;
    boolean_t AwaitProgram();
    boolean_t Send(const uint8_t* message, uint32_t size);
    boolean_t Send(std::initializer_list<uint8_t> message);

    KSCDeviceCPU* const m_pDSP;
    KSCMemory* const m_pMemory;
    KSCInputFIFO* const m_pEncodeFIFO;
    KSCOutputFIFO* const m_pMessageFIFO;
    KSCMPEGStreamAudioSettings m_settings;
    std::array<uint32_t, keMapLength> m_map{};
    trStartOptions m_rStart;
    uint8_t m_uGain = 0;
    bool m_bMuteLeft = false;
    bool m_bMuteRight = false;
    bool m_bPrepared = false;
};
