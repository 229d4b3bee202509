// The settings of multiplexed streams.
#pragma once

#include <memory>

#include "api/kstksettings.h"

class KSCMessagePurveyor;
class KSCMPEGStreamMPEG1SystemSettings;
class KSCMPEGStreamMPEG2ProgramSettings;
class KSCMPEGStreamMPEG2TransportSettings;
class KSCMPEGStreamSystemSettings;

// A set of kinds of access unit; bit n of the mask stands for kind n.
class KSTKCMPEGAUType {
public:
    enum teKind : int32_t {
        keKindPictureI = 0,
        keKindPictureP,
        keKindPictureB,
        keKindPictureD,
        keKindSequenceHeader,
        keKindGroup,
        keKindSequenceEnd,
        keKindUserData,
        keKindPrivateData,
        keKindAudioFrame,
    };

    KSTKCMPEGAUType() = default;
    explicit KSTKCMPEGAUType(uint32_t mask) : m_uMask(mask) {}
    KSTKCMPEGAUType(const KSTKCMPEGAUType&) = default;
    KSTKCMPEGAUType& operator=(const KSTKCMPEGAUType&) = default;
    virtual ~KSTKCMPEGAUType() = default;

    uint32_t GetMask() const { return m_uMask; }
    void Add(teKind kind) { m_uMask |= 1u << kind; }
    bool Contains(teKind kind) const { return (m_uMask >> kind & 1) != 0; }

private:
    uint32_t m_uMask = 0;
};

// They list the settings of their elementary streams, which the iterator of kstksetiter.h walks.
// The concrete classes copy that list, but `==` does not compare it. Rates are in bit/s and sizes
// in bytes; a variable size reads as 0.
class KSTKCMPEGStreamSystemSettings : public KSTKCMPEGStreamSettings {
public:
    ~KSTKCMPEGStreamSystemSettings() override;

    KSTKCMPEGStreamVideoSettings* GetVideoSettings() const override;
    KSTKCMPEGStreamAudioSettings* GetAudioSettings() const override;

    // Puts a copy last in the list, and removes an entry of the same kind and stream id. FALSE,
    // without an error, for null.
    virtual boolean_t Add(const KSTKCMPEGStreamElementarySettings* stream);

    // Removes the entry of the same kind and stream id, if there is one. FALSE only for null.
    virtual boolean_t Remove(const KSTKCMPEGStreamElementarySettings* stream);

    // What the listed streams need with their headers.
    unsigned long CalculateMuxRateMin() const;

    // `SetBitRate` makes the rate constant again.
    void SetVariableMuxRate(unsigned long bound);
    unsigned long GetMuxRateBound() const;
    boolean_t IsVariableMuxRate() const;

    void SetPackSize(unsigned int size);
    void SetPackSizeVariable();
    unsigned int GetPackSize() const;
    boolean_t IsPackSizeVariable() const;

    void SetPacketsPerPack(unsigned int count);
    unsigned int GetPacketsPerPack() const;
    unsigned int GetPacketsPerPack(unsigned int& count) const {
        return count = GetPacketsPerPack();
    }

    void SetVideoPacketSize(unsigned int size);
    void SetVideoPacketSizeVariable();
    unsigned int GetVideoPacketSize() const;
    void SetAudioPacketSize(unsigned int size);
    void SetAudioPacketSizeVariable();
    unsigned int GetAudioPacketSize() const;

    void SetVideoPacketHeaderSize(unsigned int size);
    unsigned int GetVideoPacketHeaderSize() const;
    void SetAudioPacketHeaderSize(unsigned int size);
    unsigned int GetAudioPacketHeaderSize() const;

    // When the multiplexer repeats the system header or the program tables: every so many packs or
    // transport packets (0 for no period), and before the access units of these kinds.
    void SetSystemInfoInsertionPeriod(unsigned int period);
    unsigned int GetSystemInfoInsertionPeriod() const;
    void SetSystemInfoInsertionPreceding(const KSTKCMPEGAUType& kinds);
    KSTKCMPEGAUType GetSystemInfoInsertionPreceding() const;

protected:
    // Owns `settings`.
    explicit KSTKCMPEGStreamSystemSettings(KSCMPEGStreamSystemSettings* settings);

    void AddBoth(const KSTKCMPEGStreamVideoSettings& video,
                 const KSTKCMPEGStreamAudioSettings& audio);
    void InvalidateIterators();

private:
    friend class KSTKCBaseMPEGStreamSettingsIterator;

    std::unique_ptr<KSCMessagePurveyor> m_pPurveyor;
};

// ISO 11172-1. New settings have packs that fit a CD-ROM's sectors, no mux rate and no streams.
class KSTKCMPEGStreamMPEG1SystemSettings : public KSTKCMPEGStreamSystemSettings {
public:
    KSTKCMPEGStreamMPEG1SystemSettings();
    KSTKCMPEGStreamMPEG1SystemSettings(const KSTKCMPEGStreamMPEG1SystemSettings& other);
    explicit KSTKCMPEGStreamMPEG1SystemSettings(const KSCMPEGStreamMPEG1SystemSettings& settings);
    KSTKCMPEGStreamMPEG1SystemSettings(const KSTKCMPEGStreamVideoSettings& video,
                                       const KSTKCMPEGStreamAudioSettings& audio);
    KSTKCMPEGStreamMPEG1SystemSettings& operator=(const KSTKCMPEGStreamMPEG1SystemSettings& other);
    bool operator==(const KSTKCMPEGStreamMPEG1SystemSettings& other) const;

    // ---- The fields of the system header ----

    // The most streams of each kind at any one time.
    void SetAudioBound(unsigned int count);
    unsigned int GetAudioBound() const;
    unsigned int GetAudioBound(unsigned int& count) const { return count = GetAudioBound(); }
    void SetVideoBound(unsigned int count);
    unsigned int GetVideoBound() const;
    unsigned int GetVideoBound(unsigned int& count) const { return count = GetVideoBound(); }

    void SetFixedFlag();
    void ClearFixedFlag();
    void SetCSPSFlag();
    void ClearCSPSFlag();
    void SetSystemAudioLockFlag();
    void ClearSystemAudioLockFlag();
    void SetSystemVideoLockFlag();
    void ClearSystemVideoLockFlag();
};

// ISO 13818-1. New settings have packs and packets of variable size, no mux rate and no streams.
class KSTKCMPEGStreamMPEG2ProgramSettings : public KSTKCMPEGStreamSystemSettings {
public:
    KSTKCMPEGStreamMPEG2ProgramSettings();
    KSTKCMPEGStreamMPEG2ProgramSettings(const KSTKCMPEGStreamMPEG2ProgramSettings& other);
    explicit KSTKCMPEGStreamMPEG2ProgramSettings(const KSCMPEGStreamMPEG2ProgramSettings& settings);
    KSTKCMPEGStreamMPEG2ProgramSettings(const KSTKCMPEGStreamVideoSettings& video,
                                        const KSTKCMPEGStreamAudioSettings& audio);
    KSTKCMPEGStreamMPEG2ProgramSettings& operator=(
        const KSTKCMPEGStreamMPEG2ProgramSettings& other);
    bool operator==(const KSTKCMPEGStreamMPEG2ProgramSettings& other) const;
};

// ISO 13818-1, with one program. A PID has 13 bits, and each goes by two names.
class KSTKCMPEGStreamMPEG2TransportSettings : public KSTKCMPEGStreamSystemSettings {
public:
    KSTKCMPEGStreamMPEG2TransportSettings();
    KSTKCMPEGStreamMPEG2TransportSettings(const KSTKCMPEGStreamMPEG2TransportSettings& other);
    explicit KSTKCMPEGStreamMPEG2TransportSettings(
        const KSCMPEGStreamMPEG2TransportSettings& settings);
    KSTKCMPEGStreamMPEG2TransportSettings(const KSTKCMPEGStreamVideoSettings& video,
                                          const KSTKCMPEGStreamAudioSettings& audio);
    KSTKCMPEGStreamMPEG2TransportSettings& operator=(
        const KSTKCMPEGStreamMPEG2TransportSettings& other);
    bool operator==(const KSTKCMPEGStreamMPEG2TransportSettings& other) const;

    unsigned int GetPrograms() const;

    void SetFirstProgramNumber(unsigned int number);
    unsigned int GetFirstProgramNumber() const;

    void SetFirstProgramMapPID(unsigned int pid);
    unsigned int GetFirstProgramMapPID() const;
    void SetFirstPMT_PID(unsigned int pid) { SetFirstProgramMapPID(pid); }
    unsigned int GetFirstPMT_PID() const { return GetFirstProgramMapPID(); }

    // With 0 the multiplexer puts the clock on the video's PID.
    void SetFirstProgramClockReferencePID(unsigned int pid);
    unsigned int GetFirstProgramClockReferencePID() const;
    void SetFirstPCR_PID(unsigned int pid) { SetFirstProgramClockReferencePID(pid); }
    unsigned int GetFirstPCR_PID() const { return GetFirstProgramClockReferencePID(); }

    void SetNetworkPID(unsigned int pid);
    unsigned int GetNetworkPID() const;
    void SetNIT_PID(unsigned int pid) { SetNetworkPID(pid); }
    unsigned int GetNIT_PID() const { return GetNetworkPID(); }
};
