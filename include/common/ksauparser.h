// The processors that cut an elementary stream into access units.
#pragma once

#include <list>
#include <optional>

#include "common/kserror.h"
#include "common/ksmpgpacket.h"
#include "common/ksmpgpro.h"
#include "common/ksscanner.h"

// Announced as `keClassMPEGAUParser`. A dependent that refuses either fails the parser's step.
enum teNotifyAUParser : int32_t {
    keAUParserAccessUnitEvent = 1,  // a `KSCMPEGAUDescriptor`
    keAUParserBufferEvent = 2,      // the `KSCBuffer` just parsed; mark it pending to keep it
};

// It reads an output of a demultiplexer, one buffer a step, and depends upon that demultiplexer for
// the packets' time stamps; data that no packet has announced fails with `keErrorEmpty`. The times
// of a unit without stamps are predicted from those before it.
//
// A provider that drives it cannot hear of a failure, so after one every step fails with the same
// error until `Reset`.
class KSCMPEGAUParser : public KSCMPEGStreamProcessor {
public:
    // A parser for that kind of stream, not yet attached, which the caller owns. Null, without an
    // error, unless it is video or audio.
    static KSCMPEGAUParser* NewByStream(KSCMPEGStreamElementary* stream);

    ~KSCMPEGAUParser() override;

    // Back to position 0 and time 0, without any packets.
    virtual void Reset();

    // Off by default. When on, time stamps after the first that differ from the predicted ones fail
    // with `keErrorSyntax`.
    void EnableTimeCheck(boolean_t enable) { m_bCheckTime = enable != FALSE; }

    boolean_t ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change, uint32_t size,
                              uintptr_t value, void* data) override;

protected:
    // Both fail with `keErrorWrongState` unless the first input is an elementary stream.
    boolean_t EvInitialize() override;
    boolean_t EvProcess() override;
    boolean_t EvClose() override;

    // The stream's next bytes.
    [[nodiscard]] virtual boolean_t EvParseData(const uint8_t* data, uint32_t length) = 0;

    // Announces the unit of that size which begins where the last one ended.
    [[nodiscard]] boolean_t MarkAU(uint32_t size);
    uint64_t GetPosition() const { return m_uPosition; }

    // Passes over what comes before the first whole unit, where the stream begins inside one: those
    // bytes belong to no unit, and the time stamps of their last packet stay for the unit that
    // begins in it.
    [[nodiscard]] boolean_t PassOver(uint64_t size);
    bool HasBegun() const { return m_bBegun; }

    KSCMPEGStreamElementary* GetStream() const;

    // Of the unit that will be announced next, unless its packet has time stamps.
    const KSCMPEGTime& GetDTS() const { return m_dts; }
    void SetPTS(const KSCMPEGTime& time) { m_pts = time; }
    const KSCMPEGTime& GetDuration() const { return m_duration; }
    void SetDuration(const KSCMPEGTime& duration) { m_duration = duration; }

    // For `EvParseData` to use; reset with the parser.
    KSCScanner& Scanner() { return m_scanner; }

private:
    using Packets = std::list<KSCMPEGPacketDescriptor>;

    [[nodiscard]] boolean_t ParseBuffer(KSCMPEGStreamElementary* stream);
    [[nodiscard]] boolean_t MorePackets(uint32_t count);
    [[nodiscard]] boolean_t DupPacket(const KSCMPEGPacketDescriptor& packet);
    void JoinParsedPackets();
    [[nodiscard]] boolean_t TakeTimeStamps();
    [[nodiscard]] boolean_t UsePackets(uint64_t size);

    Packets m_packets;  // with what is left of their payload, oldest first
    Packets m_spare;
    KSCScanner m_scanner;
    KSCMPEGTime m_pts;
    KSCMPEGTime m_dts;
    KSCMPEGTime m_duration;
    uint64_t m_uPosition = 0;
    uint64_t m_uBytesParsed = 0;
    bool m_bCheckTime = false;
    bool m_bFirst = true;
    bool m_bBegun = false;
    std::optional<KSCError> m_failure;
};

// A unit is a picture with the headers before it. It ends at the next picture, group, sequence
// header or sequence end, so the last picture of a stream without an end code is never announced.
class KSCMPEGAUParserVideo : public KSCMPEGAUParser {
public:
    static constexpr uint32_t gknAlignmentMin = 16;

    ~KSCMPEGAUParserVideo() override;

    void Reset() override;

    // 1 by default. From `gknAlignmentMin` up it promises that whatever follows a picture begins at
    // a multiple of that many bytes in its buffer, and that no header spans two buffers; the slices
    // are then leapt over.
    void SetAlignment(uint32_t alignment) { m_uAlignment = alignment; }

protected:
    [[nodiscard]] boolean_t EvParseData(const uint8_t* data, uint32_t length) override;

private:
    [[nodiscard]] boolean_t ParseDataWithoutAlign();
    [[nodiscard]] boolean_t ParseDataWithAlign();
    [[nodiscard]] boolean_t CloseAU(uint32_t code, uint64_t codeOffset);
    void ReadHeader(uint32_t code, const uint8_t* body);

    KSCMPEGStreamVideoSettings m_settings;
    uint32_t m_uPictures = 0;  // in this group
    uint32_t m_uAlignment = 1;
    uint32_t m_uStep = 1;
    int32_t m_nCode = KSCScanner::gknNoStartCode;  // whose header is being fetched
    bool m_bAUOpen = false;
};

// A unit is a frame. Anything else between the frames fails with `keErrorSyntax`. A stream that
// does not begin with a frame header begins with the first header of the layer, sampling frequency
// and mode of the stream's settings.
class KSCMPEGAUParserAudio : public KSCMPEGAUParser {
public:
    ~KSCMPEGAUParserAudio() override;

    void Reset() override;

protected:
    [[nodiscard]] boolean_t EvParseData(const uint8_t* data, uint32_t length) override;

private:
    [[nodiscard]] boolean_t BeginFrame(const uint8_t* header);
    // False while the data ends before the first frame.
    [[nodiscard]] bool FindFirstFrame(boolean_t& result);
    bool SuitsTheStream(uint32_t header) const;

    KSCMPEGStreamAudioSettings m_settings;
    uint32_t m_uFrameSize = 0;
    uint32_t m_uFrameRest = 0;
    uint32_t m_uWindow = 0;  // the last bytes before the first frame, as a header would be read
    uint32_t m_uWindowBytes = 0;
};
