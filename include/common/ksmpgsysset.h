// What the settings of all multiplexed streams share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/ksalloc.h"
#include "common/ksmpgau.h"
#include "common/ksmpgelemset.h"
#include "common/ksmpgset.h"
#include "common/ksmpgsetlist.h"
#include "common/ksmpgtime.h"

// Why a stream of a multiplex is not read.
enum teStreamLeftOut : int32_t {
    keLeftOutKind,  // its stream id or declared stream type is no MPEG-1/2 video or audio
    keLeftOutLate,  // MPEG video or audio, first seen after the settings were read
    keLeftOutNoSequenceHeader,  // under a video id or type, it shows no MPEG-1/2 sequence header
    keLeftOutNoFrameHeader,     // under an audio id or type, it shows no MPEG-1 audio frames
    keLeftOutLowRate,           // MPEG-2 audio at one of the lower sampling rates
};

// A stream of a multiplex that is not read: no MPEG-1 or MPEG-2 video or audio, or such a stream
// that shows first after the part of the input that the settings come from.
struct trStreamLeftOut {
    uint32_t pid = 0;         // of a transport stream's packets; 0 in other streams
    uint32_t streamID = 0;    // of other streams' packets; 0 in a transport stream
    uint32_t streamType = 0;  // as a program map declares it; 0 where none does
    teStreamLeftOut reason = keLeftOutKind;
    uint32_t samplingRate = 0;  // in Hz, of low-rate audio
    uint64_t searched = 0;      // bytes of the input looked through for a header; 0 for all of it
    uint64_t bytes = 0;         // of payload passed over, without the packets' headers

    bool IsTransport() const { return streamID == 0; }
    bool IsLate() const { return reason == keLeftOutLate; }
};

// "PID 0x100" or "stream 0xBD".
std::string kclStreamLeftOutName(const trStreamLeftOut& stream);

// What it is, or what it lacks: "stream type 0x06", "H.264 video (stream type 0x1B)", "private
// stream 1", "MPEG audio", "MPEG-2 audio at 22.05 kHz", "no MPEG-1/2 sequence header in it".
std::string kclStreamLeftOutKind(const trStreamLeftOut& stream);

// What the kind does not say already: "which is not MPEG-1/2 video or audio" or that it shows
// late; empty where the kind says why.
std::string kclStreamLeftOutWhy(const trStreamLeftOut& stream);

// Its name and kind: "PID 0x100 (stream type 0x81)", "stream 0xE0 (H.264 video, stream type 0x1B)".
std::string kclDescribeStreamLeftOut(const trStreamLeftOut& stream);

// Each stream's name and kind: "PID 0x100 (stream type 0x81), PID 0x101 (stream type 0x06)".
std::string kclDescribeStreamsLeftOut(const std::vector<trStreamLeftOut>& streams);

// A program of a transport stream other than the one that is read, as its program map lists it.
struct trProgramLeftOut {
    uint32_t number = 0;  // program_number
    uint32_t mapPID = 0;
    bool mapFound = false;                 // a valid, current program map of it was read
    std::vector<trStreamLeftOut> streams;  // in the order of their first mention
};

// "program 2 (PMT PID 0x1001): PID 0x102 (stream type 0x01), PID 0x103 (stream type 0x81)", or
// where its map was not found, "program 3 (PMT PID 0x1002), whose program map was not found".
std::string kclProgramLeftOutText(const trProgramLeftOut& program);

// The table sections of one PID that were dropped since their CRC_32 failed.
struct trSectionLoss {
    uint32_t pid = 0;
    uint32_t count = 0;
    uint64_t firstAt = 0;  // the stream offset of the first one's first byte
};

// "PID 0x1000: 1 table section dropped, its CRC_32 wrong, the first at byte 564".
std::string kclSectionLossText(const trSectionLoss& loss);

// The inherited bit rate is the mux rate. Sizes are in bytes.
class KSCMPEGStreamSystemSettings : public KSCMPEGStreamSettings {
public:
    // As a pack or packet size.
    static constexpr uint32_t gknSizeVariable = 0;

    // Default settings that the caller owns; null for a type that is not multiplexed.
    static KSCMPEGStreamSystemSettings* NewByType(tkeType type);

    // The elementary streams are not among the words: a reader keeps those that it has.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

    boolean_t IsA(teKSClassID id) const override;
    boolean_t IsElementary() const override { return FALSE; }
    uint32_t GetMPEGRevision() const override { return m_streams.GetMPEGRevision(); }
    KSCMPEGStreamSystemSettings* Dup() const override = 0;
    KSCMPEGBitRate CalculateBitRateMin() const override { return CalculateMuxRateMin(); }
    KSCMPEGBitRate CalculateBitRateMax() const override;
    boolean_t ContainsSettingsOfType(tkeType type) const override;
    const KSCMPEGStreamVideoSettings* GetNthVideoSettings(uint32_t n) const override;
    const KSCMPEGStreamAudioSettings* GetNthAudioSettings(uint32_t n) const override;
    void Printf(std::ostream& out) const override;

    // CD-ROM sets the pack geometry, the mux rate and the rates of the video streams.
    boolean_t SetPackage(tkePackage package, uint32_t speed) override;

    // What the headers add to the elementary streams, in ten-thousandths.
    virtual uint32_t GetSystemLayerOverhead() const = 0;

    // One pack to a sector.
    virtual void SetCDROMPack() = 0;
    virtual boolean_t IsCDROMPack() const = 0;

    // Derives the system header, if there is one, from the mux rate and the streams: set those
    // first.
    virtual void UpdateSystemInfo() = 0;

    // The elementary streams are copied, but not compared.
    bool operator==(const KSCMPEGStreamSystemSettings& other) const;
    void Copy(const KSCMPEGStreamSystemSettings& other) { *this = other; }

    // As those of the list.
    boolean_t Add(const KSCMPEGStreamElementarySettings* stream) { return m_streams.Add(stream); }
    boolean_t Add(const KSCMPEGStreamElementarySettings& stream) { return m_streams.Add(stream); }
    boolean_t Append(const KSCMPEGStreamElementarySettings& stream);
    boolean_t Remove(const KSCMPEGStreamElementarySettings* stream);
    boolean_t Remove(const KSCMPEGStreamElementarySettings& stream);

    KSCMPEGStreamSettingsList& GetSettingsList() { return m_streams; }
    const KSCMPEGStreamSettingsList& GetSettingsList() const { return m_streams; }

    // What the streams need with their headers; variable when one of them is.
    KSCMPEGBitRate CalculateMuxRateMin() const;

    // What the mux rate leaves for all the video streams together.
    KSCMPEGBitRate CalculateVideoBitRateMax() const;

    // Shares that out equally among them.
    void CalculateVideoBitRate();

    // The highest rate of a stream whose mux rate is variable.
    const KSCMPEGBitRate& GetMuxRateBound() const { return m_muxRateBound; }
    void SetMuxRateBound(const KSCMPEGBitRate& bound) { m_muxRateBound = bound; }

    // The clock at the start of the stream.
    const KSCMPEGTime& GetStartTime() const { return m_startTime; }
    void SetStartTime(const KSCMPEGTime& time) { m_startTime = time; }

    uint32_t GetPackSize() const { return m_uPackSize; }
    void SetPackSize(uint32_t size) { m_uPackSize = size; }
    uint32_t GetPacketsPerPack() const { return m_uPacketsPerPack; }
    void SetPacketsPerPack(uint32_t count) { m_uPacketsPerPack = count; }
    uint32_t GetVideoPacketSize() const { return m_uVideoPacketSize; }
    void SetVideoPacketSize(uint32_t size) { m_uVideoPacketSize = size; }
    uint32_t GetAudioPacketSize() const { return m_uAudioPacketSize; }
    void SetAudioPacketSize(uint32_t size) { m_uAudioPacketSize = size; }
    uint32_t GetVideoPacketHeaderSize() const { return m_uVideoPacketHeaderSize; }
    void SetVideoPacketHeaderSize(uint32_t size) { m_uVideoPacketHeaderSize = size; }
    uint32_t GetAudioPacketHeaderSize() const { return m_uAudioPacketHeaderSize; }
    void SetAudioPacketHeaderSize(uint32_t size) { m_uAudioPacketHeaderSize = size; }

    // The settings only carry what follows; a multiplexer gives it its meaning.
    uint32_t GetSystemParameter1() const { return m_uSystemParameter1; }
    void SetSystemParameter1(uint32_t value) { m_uSystemParameter1 = value; }
    uint32_t GetSystemParameter2() const { return m_uSystemParameter2; }
    void SetSystemParameter2(uint32_t value) { m_uSystemParameter2 = value; }
    uint32_t GetSystemInfoInsertionPeriod() const { return m_uInsertionPeriod; }
    void SetSystemInfoInsertionPeriod(uint32_t period) { m_uInsertionPeriod = period; }
    const KSCMPEGAUType& GetSystemInfoInsertionPreceding() const { return m_preceding; }
    void SetSystemInfoInsertionPreceding(const KSCMPEGAUType& kinds) { m_preceding = kinds; }

    // Where the mux rate of a stream that was read comes from. Neither among the words nor
    // compared.
    enum teRateOrigin : int32_t {
        keRateGiven,        // set, or read from packs or headers
        keRateMeasured,     // from PCRs that keep one rate
        keRateMean,         // from PCRs that never settle: the mean between the first and the last
        keRateMeanOfStart,  // the same, of the part of the stream that the settings come from
        keRateLeast,        // what the streams need, for want of anything better
    };
    teRateOrigin GetRateOrigin() const { return m_eRateOrigin; }
    void SetRateOrigin(teRateOrigin origin) { m_eRateOrigin = origin; }

    // The streams of a file that were not read, in the order of their first mention; printed after
    // those that are. Neither among the words nor compared.
    const std::vector<trStreamLeftOut>& GetStreamsLeftOut() const { return m_leftOut; }
    [[nodiscard]] bool SetStreamsLeftOut(const std::vector<trStreamLeftOut>& streams) {
        return kclTryAlloc([&] { m_leftOut = streams; });
    }

    // Likewise the other programs of a transport stream, in the order of the association table,
    // and its table sections that were dropped, by PID.
    const std::vector<trProgramLeftOut>& GetProgramsLeftOut() const { return m_programsLeftOut; }
    [[nodiscard]] bool SetProgramsLeftOut(const std::vector<trProgramLeftOut>& programs) {
        return kclTryAlloc([&] { m_programsLeftOut = programs; });
    }
    const std::vector<trSectionLoss>& GetSectionLosses() const { return m_sectionLosses; }
    [[nodiscard]] bool SetSectionLosses(const std::vector<trSectionLoss>& losses) {
        return kclTryAlloc([&] { m_sectionLosses = losses; });
    }

protected:
    KSCMPEGStreamSystemSettings() = default;
    KSCMPEGStreamSystemSettings(const KSCMPEGStreamSystemSettings&) = default;
    KSCMPEGStreamSystemSettings& operator=(const KSCMPEGStreamSystemSettings&) = default;

    // `Dup` of a concrete class: null rather than a copy without its streams.
    template <class Settings>
    static Settings* DupWhole(const Settings& self) {
        std::unique_ptr<Settings> copy = kclNew<Settings>(self);
        const bool whole = copy && copy->m_streams.GetNumItems() == self.m_streams.GetNumItems();
        return whole ? copy.release() : nullptr;
    }

    // With one packet to a pack.
    void SetPackGeometry(uint32_t packSize, uint32_t packetSize);

    // The smallest packets that stay within 300 a second, at the mux rate or at `rateCap` bit/s if
    // that is less.
    uint32_t GetPacketSizeMinUpTo(uint32_t rateCap) const;

    // The test for a constrained system parameter stream.
    bool IsCSPS(uint32_t packetSizeMin) const;

private:
    KSCMPEGBitRate GetPeakMuxRate() const;

    KSCMPEGStreamSettingsList m_streams;
    KSCMPEGBitRate m_muxRateBound;
    KSCMPEGTime m_startTime;
    uint32_t m_uPackSize = gknSizeVariable;
    uint32_t m_uPacketsPerPack = 0;
    uint32_t m_uVideoPacketSize = gknSizeVariable;
    uint32_t m_uAudioPacketSize = gknSizeVariable;
    uint32_t m_uVideoPacketHeaderSize = 0;
    uint32_t m_uAudioPacketHeaderSize = 0;
    uint32_t m_uSystemParameter1 = 0;
    uint32_t m_uSystemParameter2 = 0;
    uint32_t m_uInsertionPeriod = 0;
    KSCMPEGAUType m_preceding;
    teRateOrigin m_eRateOrigin = keRateGiven;
    std::vector<trStreamLeftOut> m_leftOut;
    std::vector<trProgramLeftOut> m_programsLeftOut;
    std::vector<trSectionLoss> m_sectionLosses;
};
