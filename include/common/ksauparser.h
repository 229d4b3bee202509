// The processors that cut an elementary stream into access units.
#pragma once

#include <list>
#include <optional>
#include <span>

#include "common/kserror.h"
#include "common/ksmpgau.h"
#include "common/ksmpgpacket.h"
#include "common/ksmpgpicture.h"
#include "common/ksmpgpro.h"
#include "common/ksscanner.h"

// Announced as `keClassMPEGAUParser`. A dependent that refuses either fails the parser's step.
enum teNotifyAUParser : int32_t {
    keAUParserAccessUnitEvent = 1,  // a `KSCMPEGAUDescriptor`
    keAUParserBufferEvent = 2,      // the `KSCBuffer` just parsed; mark it pending to keep it
};

// It reads an output of a demultiplexer, one buffer a step, and depends upon that demultiplexer for
// the packets' time stamps; data that no packet has announced fails with `keErrorEmpty`. A unit
// without stamps decodes one unit period after the one before it, each period taken down to the
// 90 kHz clock. The units before the first stamp wait for it, and take their times back from it, a
// period each; a stream that has no stamp among its first `gknUnstampedUnitsMax` units, or at all,
// has them counted from 0 instead, and says so.
//
// A provider that drives it cannot hear of a failure, so after one every step fails with the same
// error until `Reset`.
class KSCMPEGAUParser : public KSCMPEGStreamProcessor {
public:
    // A parser for that kind of stream, not yet attached, which the caller owns. Null, without an
    // error, unless it is video or audio.
    static KSCMPEGAUParser* NewByStream(KSCMPEGStreamElementary* stream);

    // Far more than the standards let come between two time stamps (0.7 s): it only bounds the
    // memory that the wait takes.
    static constexpr size_t gknUnstampedUnitsMax = 1024;

    ~KSCMPEGAUParser() override;

    // Whether the times of its first units were counted from 0, since no time stamp came for them.
    bool IsTimePredicted() const { return m_bPredicted; }

    // Until the unit at the end of the stream has been announced.
    boolean_t IsMore() override;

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

    // The stream has ended, after all of its bytes were parsed. What a unit still lacks never
    // comes.
    [[nodiscard]] virtual boolean_t EvEndOfData() { return TRUE; }

    // Announces the unit of that size which begins where the last one ended. Unless its packet
    // stamps it, it decodes `period` ticks after the one before, which the last unit's `period`
    // gives, and is presented `delay` ticks after its decoding.
    [[nodiscard]] boolean_t MarkAU(uint32_t size, uint64_t period, uint64_t delay);
    uint64_t GetPosition() const { return m_uPosition; }
    uint64_t GetBytesParsed() const { return m_uBytesParsed; }

    // The presentation time of the last unit announced, when its packet stamped it later than its
    // decoding.
    const std::optional<KSCMPEGTime>& GetStampedPTS() const { return m_stampedPTS; }

    // The next unit decodes then, unless its packet stamps it, and those after it follow it.
    void DecodeNextAt(const KSCMPEGTime& time);

    // `keErrorSyntax` with that text, the stream id, the position of the unit in the stream, and
    // where in the input the payload of its packet begins.
    [[nodiscard]] boolean_t FailSyntax(const char* what) const;

    // Passes over what comes before the first whole unit, where the stream begins inside one: those
    // bytes belong to no unit, and the time stamps of their last packet stay for the unit that
    // begins in it.
    [[nodiscard]] boolean_t PassOver(uint64_t size);
    bool HasBegun() const { return m_bBegun; }

    KSCMPEGStreamElementary* GetStream() const;

    // For `EvParseData` to use; reset with the parser.
    KSCScanner& Scanner() { return m_scanner; }

private:
    using Packets = std::list<KSCMPEGPacketDescriptor>;

    // A unit that waits for the first time stamp, with its decoding since the first unit.
    struct trWaiting {
        KSCMPEGAUDescriptor unit;
        uint64_t decoding;
        uint64_t delay;
    };

    [[nodiscard]] boolean_t ParseBuffer(KSCMPEGStreamElementary* stream);
    [[nodiscard]] boolean_t EndStream();
    [[nodiscard]] boolean_t MorePackets(uint32_t count);
    [[nodiscard]] boolean_t DupPacket(const KSCMPEGPacketDescriptor& packet);
    void JoinParsedPackets();
    [[nodiscard]] boolean_t TakeTimeStamps(KSCMPEGAUDescriptor& unit, uint64_t delay,
                                           bool& stamped);
    [[nodiscard]] boolean_t UsePackets(uint64_t size);
    [[nodiscard]] boolean_t Announce(KSCMPEGAUDescriptor& unit);
    // Those before the first stamp, with their times back from that of `stamped`, which came
    // `stampedAfter` ticks after the first unit; or, without it, from 0. The wait is then over.
    [[nodiscard]] boolean_t AnnounceWaiting(const KSCMPEGAUDescriptor* stamped,
                                            uint64_t stampedAfter);

    Packets m_packets;  // with what is left of their payload, oldest first
    Packets m_spare;
    KSCScanner m_scanner;
    std::list<trWaiting> m_waiting;
    KSCMPEGTime m_stamp;         // the decoding time of the last unit that a packet stamped, or 0
    uint64_t m_uSinceStamp = 0;  // ticks from it to the decoding of the next unit
    std::optional<KSCMPEGTime> m_stampedPTS;
    uint64_t m_uPosition = 0;
    uint64_t m_uBytesParsed = 0;
    bool m_bCheckTime = false;
    bool m_bFirst = true;
    bool m_bBegun = false;
    bool m_bStamped = false;  // a unit has had a time stamp, or the wait for one is over
    bool m_bPredicted = false;
    bool m_bEnded = false;
    std::optional<KSCError> m_failure;
};

// A unit is a picture with the headers before it. It ends at the next picture, group or sequence
// header, after a sequence end code, or at the end of the stream. Its period counts the fields that
// are shown meanwhile, as the video buffering verifier does: a B picture's own, or those of the
// reference picture before a reference picture, and one for the first field of a frame.
class KSCMPEGAUParserVideo : public KSCMPEGAUParser {
public:
    static constexpr uint32_t gknAlignmentMin = 16;

    ~KSCMPEGAUParserVideo() override;

    void Reset() override;

    // 1 by default. From `gknAlignmentMin` up it promises that whatever follows a picture begins at
    // a multiple of that many bytes in its buffer, and that no header spans two buffers; the slices
    // are then leapt over, and with them a picture coding extension that does not begin there, so
    // that its picture counts as a frame of two fields.
    void SetAlignment(uint32_t alignment) { m_uAlignment = alignment; }

protected:
    [[nodiscard]] boolean_t EvParseData(const uint8_t* data, uint32_t length) override;
    [[nodiscard]] boolean_t EvEndOfData() override;

private:
    [[nodiscard]] boolean_t ParseDataWithoutAlign();
    [[nodiscard]] boolean_t ParseDataWithAlign();
    [[nodiscard]] boolean_t CloseAU(uint32_t code, uint64_t codeOffset);
    [[nodiscard]] boolean_t MarkPicture(uint64_t end);
    void ReadHeader(uint32_t code, std::span<const uint8_t> body);
    uint64_t TicksOfFields(uint64_t fields) const;  // rounded down
    uint32_t FieldsUntilNext();

    uint32_t m_uPictures = 0;  // in this group
    uint32_t m_uAlignment = 1;
    uint32_t m_uStep = 1;
    int32_t m_nCode = KSCScanner::gknNoStartCode;  // whose header is being fetched
    bool m_bAUOpen = false;

    // Of the sequence: frames a second, as a fraction, and its extension's flags.
    uint64_t m_uRateNumerator = 0;
    uint64_t m_uRateDenominator = 1;
    bool m_bProgressive = false;
    bool m_bLowDelay = false;
    bool m_bMPEG2 = false;

    // Of the open picture.
    bool m_bReference = false;
    bool m_bField = false;
    uint32_t m_uFieldsShown = gknFieldsOfAFrame;
    uint32_t m_uWait = 0;  // frame periods from its decoding to its presentation

    // Of the decoding so far.
    uint32_t m_uReferenceFields = gknFieldsOfAFrame;  // of the reference frame that is shown next
    std::optional<KSCMPEGTime> m_referenceShown;      // when it is shown, where its packet said
    uint32_t m_uFieldsLeft = 0;  // of the frame shown from the first field of a pair on
    bool m_bAfterFirstField = false;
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
    uint64_t m_uPeriod = 0;  // of the frame being passed, in ticks
    uint32_t m_uFrameSize = 0;
    uint32_t m_uFrameRest = 0;
    uint32_t m_uWindow = 0;  // the last bytes before the first frame, as a header would be read
    uint32_t m_uWindowBytes = 0;
};
