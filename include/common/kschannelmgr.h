// Moving streams between local channels and those of a remote side.
#pragma once

#include <memory>

#include "common/kschannel.h"
#include "common/kspromgr.h"
#include "common/kstransport.h"

// A receiving channel advertises itself until a free input channel of some peer connects to it. It
// then asks for as many bytes as it has room for, and the supplier never sends more.
//
// A step handles the messages that have arrived, sends this side's, and then steps the members;
// those that are channel processors with a channel take part. A peer's mistake gets an error
// message and never fails the step, but a failing or missing transport does. Everything is traced
// on standard error.
class KSCChannelMgr : public KSCProcessorMgr {
public:
    class KSCChannelMessage : public KSCTransportMessage {
    public:
        enum teMsg : uint32_t {
            keMsgAvailable = 1,
            keMsgConnect,
            keMsgDisconnect,
            keMsgRestart,
            keMsgPause,
            keMsgResume,
            keMsgRequest,  // for `count` more bytes
            keMsgData,     // `count` raw bytes follow
            keMsgEndOfStream,
            keMsgError,  // `count` is a `teReply`; it is never answered
        };

        enum teReply : uint32_t {
            keReplyNone = 0,
            keReplyNoChannel,
            keReplyNotHolder,
            keReplyNotInput,
            keReplyDataRefused,
            keReplyLocked,
            keReplyUnlockFailed,
            keReplyNoted,  // to a disconnect, and to the commands that change nothing
            keReplyUnknownType,
        };

        // As a destination: every channel.
        static constexpr uint32_t gknBroadcast = 0xFFFFFFFF;

        KSCChannelMessage() = default;
        KSCChannelMessage(teMsg type, uint32_t source, uint32_t destination);

        teMsg GetType() const { return static_cast<teMsg>(GetWord(keWordType)); }
        uint32_t GetSource() const { return GetWord(keWordSource); }
        uint32_t GetDestination() const { return GetWord(keWordDestination); }
        uint32_t GetCount() const { return GetWord(keWordCount); }
    };

    // Owns the transport from now on, and deletes the previous one.
    void SetTransport(KSCTransport* transport);

    boolean_t IsMore() override { return TRUE; }

    // The first member's channel with that local number, with that remote number, or that is a free
    // input channel; null without one.
    KSCChannel* ChannelFind(uint32_t number) const;
    KSCChannel* ChannelServerFind(uint32_t number) const;
    KSCChannel* ChannelInputFind() const;

    // Closes and initializes the processor.
    boolean_t ChannelRestart(KSCChannelProcessor* processor);

    // ---- The steps of the protocol ----

    boolean_t MessageDispatch(const KSCChannelMessage& message);
    boolean_t MessagesSend();

    // Whichever of the next three suits the channel; null sends nothing.
    boolean_t ChannelMessagesSend(KSCChannel* channel);
    boolean_t ChannelPublicize(KSCChannel* channel);
    boolean_t ChannelDataRequest(KSCChannel* channel);
    boolean_t ChannelDataSupply(KSCChannel* channel);

    // Reads `count` raw bytes into a receiving channel. What does not fit is read and dropped, and
    // the answer is FALSE without an error.
    boolean_t ChannelDataFeed(KSCChannel* channel, uint32_t count);

    // Hands a partly filled buffer to the readers. The channel's end of stream stays as it is.
    // Both fail with `keErrorBadArgument` for a null channel.
    boolean_t ChannelDataFlush(KSCChannel* channel);

protected:
    boolean_t EvProcess() override;

private:
    using teReply = KSCChannelMessage::teReply;

    // A message can both earn a reply and fail the step.
    struct trOutcome {
        teReply reply = KSCChannelMessage::keReplyNone;
        bool transportFailed = false;
    };

    template <class Test>
    KSCChannel* FindChannel(Test test) const;

    boolean_t HasTransport() const;
    boolean_t Send(KSCChannelMessage::teMsg type, uint32_t source, uint32_t destination,
                   uint32_t count = 0);
    boolean_t SendToPeer(const KSCChannel& channel, KSCChannelMessage::teMsg type,
                         uint32_t count = 0);

    boolean_t AnswerAdvertisement(const KSCChannelMessage& message);
    trOutcome Deliver(KSCChannel& channel, const KSCChannelMessage& message);
    trOutcome Obey(KSCChannel& channel, const KSCChannelMessage& message);
    trOutcome Feed(KSCChannel& channel, uint32_t count);

    boolean_t ReadRaw(uint8_t* data, uint32_t count);
    boolean_t DropRaw(uint32_t count);
    boolean_t WriteRaw(KSCBuffer& buffer, uint32_t count);

    std::unique_ptr<KSCTransport> m_pTransport;
};
