#include "common/kschannelmgr.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "common/kserror.h"
#include "common/ksformat.h"

namespace {

using enum KSCChannelMgr::KSCChannelMessage::teMsg;
using enum KSCChannelMgr::KSCChannelMessage::teReply;

constexpr uint32_t gknTraceLineSize = 128;
constexpr uint32_t gknDropChunkSize = 4096;

// How each type of message is traced, with its count; the first stands for unknown types.
constexpr std::array gkaMessageTraces = {
    "unknown\n",
    "\n",
    "connect\n",
    "disconnect\n",
    "restart\n",
    "pause\n",
    "resume\n",
    "request for %lu bytes\n",
    "receiving %lu bytes\n",
    "end-of-stream\n",
    "error #%d\n",
};

template <class... Args>
void Trace(const char* format, const Args&... args) {
    char line[gknTraceLineSize];
    kclFormat(line, sizeof line, format, args...);
    std::fputs(line, stderr);
}

void TraceConnection(const KSCChannel& channel) {
    Trace("#%lu (local) to #%lu (remote): ", channel.GetLocalNumber(), channel.GetRemoteNumber());
}

KSCChannel* ChannelOf(const KSCProcessor* member) {
    if (!member || !member->IsA(keClassChannelProcessor))
        return nullptr;
    return static_cast<const KSCChannelProcessor*>(member)->GetChannel();
}

bool IsConnected(const KSCChannel& channel) {
    return channel.GetLockCount() > 0;
}

// The key of a free channel is 0, which is an address too.
bool IsHeldBy(const KSCChannel& channel, uint32_t address) {
    return IsConnected(channel) && channel.GetExclusiveKey() == address;
}

bool Connect(KSCChannel& channel, const KSCChannelMgr::KSCChannelMessage& message) {
    if (!channel.ExclusiveLock(message.GetPeerAddress()))
        return false;
    channel.SetRemoteNumber(message.GetSource());
    return true;
}

// The counts come from the peer, so the credit stops at both ends of its range.
void RaiseCredit(KSCChannel& channel, uint32_t count) {
    const uint32_t room = std::numeric_limits<uint32_t>::max() - channel.GetCredit();
    channel.SetCredit(channel.GetCredit() + std::min(count, room));
}

void LowerCredit(KSCChannel& channel, uint32_t count) {
    channel.SetCredit(channel.GetCredit() - std::min(count, channel.GetCredit()));
}

bool IsWithin(int moved, uint32_t asked) {
    return moved >= 0 && static_cast<uint32_t>(moved) <= asked;
}

}  // namespace

KSCChannelMgr::KSCChannelMessage::KSCChannelMessage(teMsg type, uint32_t source,
                                                    uint32_t destination)
    : KSCTransportMessage(type) {
    SetWord(keWordSource, source);
    SetWord(keWordDestination, destination);
}

void KSCChannelMgr::SetTransport(KSCTransport* transport) {
    if (transport != m_pTransport.get())
        m_pTransport.reset(transport);
}

boolean_t KSCChannelMgr::HasTransport() const {
    return m_pTransport || kclFail(keErrorWrongState);
}

boolean_t KSCChannelMgr::EvProcess() {
    if (!HasTransport())
        return FALSE;

    KSCChannelMessage message;
    while ((message << *m_pTransport).IsWhole()) {
        if (!MessageDispatch(message))
            return FALSE;
    }
    return MessagesSend() && KSCProcessorMgr::EvProcess();
}

// ---- Members ----

template <class Test>
KSCChannel* KSCChannelMgr::FindChannel(Test test) const {
    for (KSCProcessorMgrIterator members(this); members.Next();) {
        KSCChannel* channel = ChannelOf(members.Item());
        if (channel && test(*channel))
            return channel;
    }
    return nullptr;
}

KSCChannel* KSCChannelMgr::ChannelFind(uint32_t number) const {
    return FindChannel([=](const KSCChannel& found) { return found.GetLocalNumber() == number; });
}

KSCChannel* KSCChannelMgr::ChannelServerFind(uint32_t number) const {
    return FindChannel([=](const KSCChannel& found) { return found.GetRemoteNumber() == number; });
}

KSCChannel* KSCChannelMgr::ChannelInputFind() const {
    return FindChannel(
        [](const KSCChannel& found) { return found.IsInput() && !IsConnected(found); });
}

boolean_t KSCChannelMgr::ChannelRestart(KSCChannelProcessor* processor) {
    if (!processor)
        return kclFail(keErrorBadArgument);
    return processor->Close() && processor->Initialize();
}

// ---- Receiving ----

boolean_t KSCChannelMgr::MessageDispatch(const KSCChannelMessage& message) {
    if (!message.IsWhole())
        return TRUE;
    if (!HasTransport())
        return FALSE;
    const uint32_t destination = message.GetDestination();
    if (destination == KSCChannelMgr::KSCChannelMessage::gknBroadcast)
        return message.GetType() != keMsgAvailable || AnswerAdvertisement(message);

    Trace("Message from #%lu (remote [%.8lX]) to #%lu (local): ", message.GetSource(),
          message.GetPeerAddress(), destination);
    trOutcome outcome = {keReplyNoChannel};
    if (KSCChannel* channel = ChannelFind(destination))
        outcome = Deliver(*channel, message);
    else
        Trace("channel not present!\n");

    // Two sides that answered each other's errors would never stop.
    if (outcome.reply != keReplyNone && message.GetType() != keMsgError)
        Send(keMsgError, destination, message.GetSource(), outcome.reply);
    return !outcome.transportFailed;
}

boolean_t KSCChannelMgr::AnswerAdvertisement(const KSCChannelMessage& message) {
    Trace("#%lu (remote [0x%.8lX]) available...", message.GetSource(), message.GetPeerAddress());
    KSCChannel* channel = ChannelInputFind();
    if (!channel || !Connect(*channel, message)) {
        Trace("ignore\n");
        return TRUE;
    }
    Trace("connect to #%lu (local)\n", channel->GetLocalNumber());
    return SendToPeer(*channel, keMsgConnect);
}

KSCChannelMgr::trOutcome KSCChannelMgr::Deliver(KSCChannel& channel,
                                                const KSCChannelMessage& message) {
    const KSCChannelMgr::KSCChannelMessage::teMsg type = message.GetType();
    const bool known = type >= keMsgAvailable && type <= keMsgError;
    Trace(gkaMessageTraces[known ? static_cast<size_t>(type) : 0], message.GetCount());

    if (!known)
        return {keReplyUnknownType};
    if (type == keMsgAvailable || type == keMsgError)
        return {};
    if (type == keMsgConnect)
        return {Connect(channel, message) ? keReplyNone : keReplyLocked};
    if (!IsHeldBy(channel, message.GetPeerAddress()))
        return {keReplyNotHolder};
    return Obey(channel, message);
}

// A message from the peer that holds the channel.
KSCChannelMgr::trOutcome KSCChannelMgr::Obey(KSCChannel& channel,
                                             const KSCChannelMessage& message) {
    switch (message.GetType()) {
    case keMsgDisconnect:
        if (!channel.ExclusiveUnlock(message.GetPeerAddress()))
            return {keReplyUnlockFailed};
        channel.SetCredit(0);
        return {keReplyNoted};
    case keMsgRequest:
        if (!channel.IsInput())
            return {keReplyNotInput};
        RaiseCredit(channel, message.GetCount());
        return {};
    case keMsgData:
        return Feed(channel, message.GetCount());
    case keMsgEndOfStream:
        return {ChannelDataFlush(&channel) ? keReplyNone : keReplyNoted};
    default:
        return {keReplyNoted};
    }
}

boolean_t KSCChannelMgr::ChannelDataFeed(KSCChannel* channel, uint32_t count) {
    if (!channel)
        return kclFail(keErrorBadArgument);
    return HasTransport() && Feed(*channel, count).reply == keReplyNone;
}

KSCChannelMgr::trOutcome KSCChannelMgr::Feed(KSCChannel& channel, uint32_t count) {
    constexpr trOutcome broken = {keReplyDataRefused, true};
    if (!channel.IsInput())
        LowerCredit(channel, count);

    while (count > 0 && !channel.IsInput()) {
        KSCBuffer* buffer = channel.In(nullptr);
        const uint32_t take = buffer ? std::min(count, buffer->Size() - buffer->GetFullness()) : 0;
        if (take == 0)
            break;
        if (!ReadRaw(buffer->Pointer() + buffer->GetFullness(), take))
            return broken;
        buffer->Full(buffer->GetFullness() + take);
        if (buffer->GetFullness() == buffer->Size())
            buffer->MarkReady();
        count -= take;
    }

    // Left on the transport, the surplus would be taken for the next message's bytes.
    if (count > 0 && !DropRaw(count))
        return broken;
    Trace("\n");
    return {count > 0 ? keReplyDataRefused : keReplyNone};
}

boolean_t KSCChannelMgr::ReadRaw(uint8_t* data, uint32_t count) {
    for (uint32_t done = 0; done < count;) {
        Trace("<");
        const int moved = m_pTransport->Read(data + done, count - done);
        if (!IsWithin(moved, count - done))
            return kclFail(keErrorRead);
        Trace(" %u ", moved);
        done += moved;
    }
    return TRUE;
}

boolean_t KSCChannelMgr::DropRaw(uint32_t count) {
    Trace("?");
    uint8_t scrap[gknDropChunkSize];
    while (count > 0) {
        const uint32_t chunk = std::min(count, gknDropChunkSize);
        if (!ReadRaw(scrap, chunk))
            return FALSE;
        count -= chunk;
    }
    return TRUE;
}

boolean_t KSCChannelMgr::ChannelDataFlush(KSCChannel* channel) {
    if (!channel)
        return kclFail(keErrorBadArgument);
    for (;;) {
        KSCBuffer* buffer = channel->In(nullptr);
        if (!buffer || buffer->GetFullness() == 0)
            return TRUE;
        // The rest of this buffer was asked for, and will never come.
        LowerCredit(*channel, buffer->Size() - buffer->GetFullness());
        buffer->MarkReady();
    }
}

// ---- Sending ----

boolean_t KSCChannelMgr::Send(KSCChannelMgr::KSCChannelMessage::teMsg type, uint32_t source,
                              uint32_t destination, uint32_t count) {
    if (!HasTransport())
        return FALSE;
    KSCChannelMessage message(type, source, destination);
    message.SetWord(KSCChannelMgr::KSCChannelMessage::keWordCount, count);
    message >> *m_pTransport;
    return TRUE;
}

boolean_t KSCChannelMgr::SendToPeer(const KSCChannel& channel,
                                    KSCChannelMgr::KSCChannelMessage::teMsg type, uint32_t count) {
    return Send(type, channel.GetLocalNumber(), channel.GetRemoteNumber(), count);
}

boolean_t KSCChannelMgr::MessagesSend() {
    for (KSCProcessorMgrIterator members(this); members.Next();) {
        if (!ChannelMessagesSend(ChannelOf(members.Item())))
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCChannelMgr::ChannelMessagesSend(KSCChannel* channel) {
    if (!channel)
        return TRUE;
    if (!IsConnected(*channel))
        return channel->IsInput() || ChannelPublicize(channel);
    return channel->IsInput() ? ChannelDataSupply(channel) : ChannelDataRequest(channel);
}

boolean_t KSCChannelMgr::ChannelPublicize(KSCChannel* channel) {
    Trace("#%lu (local) is available\n", channel->GetLocalNumber());
    return Send(keMsgAvailable, channel->GetLocalNumber(),
                KSCChannelMgr::KSCChannelMessage::gknBroadcast);
}

boolean_t KSCChannelMgr::ChannelDataRequest(KSCChannel* channel) {
    // The buffers that the readers have consumed are room too.
    channel->Update();
    const uint32_t room = channel->GetEmptiness();
    if (room <= channel->GetCredit())
        return TRUE;

    const uint32_t count = room - channel->GetCredit();
    TraceConnection(*channel);
    Trace("request %lu bytes\n", count);
    if (!SendToPeer(*channel, keMsgRequest, count))
        return FALSE;
    RaiseCredit(*channel, count);
    return TRUE;
}

boolean_t KSCChannelMgr::ChannelDataSupply(KSCChannel* channel) {
    if (channel->GetCredit() == 0)
        return TRUE;
    KSCBuffer* buffer = channel->Out(nullptr);
    if (!buffer)
        return !channel->IsEOS() || SendToPeer(*channel, keMsgEndOfStream);
    if (buffer->GetFullness() > buffer->Size())
        return kclFail(keErrorInternal);

    const uint32_t count = std::min(channel->GetCredit(), buffer->GetFullness());
    TraceConnection(*channel);
    Trace("transmit %u bytes\n", count);
    if (!SendToPeer(*channel, keMsgData, count))
        return FALSE;
    LowerCredit(*channel, count);
    return WriteRaw(*buffer, count);
}

boolean_t KSCChannelMgr::WriteRaw(KSCBuffer& buffer, uint32_t count) {
    while (count > 0) {
        Trace(">");
        const int moved = m_pTransport->Write(buffer.Cursor(), count);
        if (!IsWithin(moved, count))
            return kclFail(keErrorWrite);
        Trace(" %u ", moved);
        buffer.Consume(moved);
        count -= moved;
    }
    Trace("\n");
    return TRUE;
}
