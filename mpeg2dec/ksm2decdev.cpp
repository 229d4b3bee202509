// The device's parts, bringing the board up, and talking to it.
#include "mpeg2dec/ksm2decdev.h"

#include <algorithm>

#include "common/ksalloc.h"
#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksversion.h"
#include "ksdecwait.h"
#include "mpeg2dec/ksdecdpram.h"
#include "mpeg2dec/ksdecfeed.h"
#include "mpeg2dec/ksdecparts.h"

namespace {

// Finds the decoder board, resets it, starts its microcode and exchanges messages with it. `Init`
// makes the processor, SRAM, FIFO, channel and feed; `Reset` needs a detected board and runs
// `Init` again; `Run` starts the microcode, or keeps what is running, and posts the first
// messages. The channel holds the decoder state, and the feed owns the lock under which `SetState`
// and the reading of replies change it. `CFeed` is the way back: through it the feed reaches the
// FIFO, the channel and the device's own state.
constexpr char gkszDriverName[] = "Lumaphon(TM) MPEG-2 Decoder Device Driver";

constexpr uint32_t gknHeartbeatMilliseconds = 100;
constexpr uint32_t gknAckMilliseconds = 1000;
constexpr uint32_t gknReplyMilliseconds = 2000;
constexpr uint32_t gknSerialSettleMicroseconds = 40000;
constexpr int gknHeartbeatTries = 10;
// Counted down to and including 0, so `Run` makes at most eleven passes.
constexpr int gknStartRetries = 10;

// The one revision of the analog board that has the serial digital output too.
constexpr uint32_t gknAnalogRevisionWithSerial = 3;

// Both objects are static, so the reference and the pointer to `version` stay valid for as long as
// the program runs.
const KSCVersionInfo& DriverVersionInfo() {
    static const KSCVersion version(0, 0, 9, 0, KSCVersion::keShipRelease,
                                    KSCVersion::keRevisionFinal, "Mar 24 1997", "17:25:18", "");
    static const KSCVersionInfo info(gkszDriverName, &version, &grKCLCopyright);
    return info;
}

// An existing part is kept, which lets `Init` run again without replacing the parts. The result is
// false only if the allocation failed.
template <class Part>
bool MakeIfMissing(std::unique_ptr<Part>& part) {
    if (!part)
        part = kclNew<Part>();
    return part != nullptr;
}

}  // namespace

// The feed of this device: its board's FIFO and channel, and the device's own state.
class KSCMPEG2DecoderDevice::CFeed final : public KSCDecoderFeed {
public:
    explicit CFeed(KSCMPEG2DecoderDevice& device) : m_device(device) {}
    // Ending has to happen here: once the base destructor runs, virtual calls no longer reach the
    // overrides below.
    ~CFeed() override { End(); }
    CFeed(const CFeed&) = delete;
    CFeed& operator=(const CFeed&) = delete;

private:
    bool IsFIFOEmpty() override { return m_device.TransferReady() != FALSE; }
    bool WriteFIFO(const uint8_t* bytes, uint32_t count) override {
        return m_device.m_pFIFO->Write(bytes, count) != FALSE;
    }

    // A post always succeeds; a board that does not take it shows in the wait for its reply.
    void Announce(teMsg message, uint32_t count) override {
        static_cast<void>(m_device.MessageValuePost(message, count));
    }
    void ExpectReply() override { m_device.m_pChannel->MessagePending(); }
    // Asks the device and not the channel, so that the lock is held while replies are read.
    bool ReadReplies() override { return m_device.IsMessagePending() != FALSE; }

    teDecoderState GetState() const override { return m_device.GetState(); }
    tkeTransportState GetTransportState() const override { return m_device.GetTransportState(); }
    void StartPlaying() override { m_device.TransportStart(); }
    bool HasSeparateInputs() const override { return m_device.m_bSeparateInputs; }
    bool PausesByItself() const override { return m_device.m_bPausesByItself; }

    bool IsRunning() override { return m_device.IsRunning() != FALSE; }

    KSCMPEG2DecoderDevice& m_device;
};

KSCMPEG2DecoderDevice::KSCMPEG2DecoderDevice()
    : KSCMPEGDecoderDevice(gkszDriverName, DriverVersionInfo()) {
    // A constructor cannot answer; the factory and `EvInitialize` call `Init` again and fail.
    static_cast<void>(Init());
}

KSCMPEG2DecoderDevice::~KSCMPEG2DecoderDevice() {
    Close();
    DropInput();
}

boolean_t KSCMPEG2DecoderDevice::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGDecoderDevice>(*this, id);
}

teKSClassID KSCMPEG2DecoderDevice::GetClassID() const {
    return keClassMPEG2DecoderDevice;
}

// The feed owns the lock, so `Init` must have made the feed before anything locks. The mutex is
// recursive: a thread that holds it can still call `SetState` or `IsMessagePending`.
std::recursive_mutex& KSCMPEG2DecoderDevice::GetLock() {
    return m_pFeed->GetLock();
}

boolean_t KSCMPEG2DecoderDevice::Init() {
    DropInput();
    m_bStartSettingsSent = false;
    m_bBlanked = false;
    m_bColorBars = false;
    m_bMuted = false;
    m_bMidstream = false;
    m_bResetSpeedOnStop = true;

    // The feed needs the device as an argument, so `MakeIfMissing` cannot make it.
    if (!m_pFeed)
        m_pFeed = kclNew<CFeed>(*this);
    if (!m_pFeed || !MakeIfMissing(m_pProcessor) || !MakeIfMissing(m_pSRAM) ||
        !MakeIfMissing(m_pFIFO) || !MakeIfMissing(m_pChannel))
        return kclFail(keErrorNoMemory);
    m_pChannel->MessageInit();
    return TRUE;
}

boolean_t KSCMPEG2DecoderDevice::ISAPort(tePort port) {
    // The feed thread writes to the FIFO, so it must be gone before the parts move one by one to
    // the new port.
    KillFeedThread();
    KSCMPEG2DecoderDeviceInterface::ISAPort(port);
    m_pProcessor->ISAPort(port);
    m_pSRAM->ISAPort(port);
    m_pChannel->ISAPort(port);
    return m_pFIFO->ISAPort(port);
}

KSCMPEG2DecoderDevice::tkeState KSCMPEG2DecoderDevice::GetState() const {
    return m_pChannel->GetState();
}

void KSCMPEG2DecoderDevice::SetState(tkeState state) {
    const Lock lock(GetLock());
    m_pChannel->SetState(state);
}

// ---- Bringing the board up ----

boolean_t KSCMPEG2DecoderDevice::IsPresent() {
    CConfig board(*this);
    if (!board.Probe())
        return FALSE;
    // Kept for whatever board answers the probe, even if the result is then FALSE.
    // `InitializeVideoOutput` later uses both values to decide about the serial output.
    m_eProduct = board.GetProduct();
    m_uRevision = board.GetRevision();
    return board.IsOwnBoard() && KSCProduct::IsDecoder(m_eProduct);
}

// Compares for any change and not for growth, so a count that wraps from 255 to 0 is also a sign
// of life. A live board returns at its first change; a silent one costs the full 100 ms.
boolean_t KSCMPEG2DecoderDevice::IsRunning() {
    const uint8_t first = m_pChannel->GetHeartbeat();
    for (uint32_t left = gknHeartbeatMilliseconds; left > 0;) {
        left = SleepShort(left);
        if (m_pChannel->GetHeartbeat() != first)
            return TRUE;
    }
    return FALSE;
}

boolean_t KSCMPEG2DecoderDevice::Reset() {
    DropInput();
    if (!IsPresent())
        return kclFail(keErrorNoBoard, gkszDecoderNotDetected);
    if (!Init())
        return FALSE;

    // A silent board is given ten looks of 100 ms, about a second in all. A forced reset takes
    // none, so the processor is then not kept enabled.
    bool keepRunning = false;
    for (int tries = 0; tries < gknHeartbeatTries && !m_bForcedReset && !keepRunning; ++tries)
        keepRunning = IsRunning();
    // The mask can only clear bits: the processor's enable bit survives if it was set already and
    // a heartbeat was seen.
    SRB(SRB() & (keSRBOutputs | (keepRunning ? keSRBProcessorEnable : 0)));
    return m_pProcessor->Reset();
}

boolean_t KSCMPEG2DecoderDevice::StartMicrocode() {
    // Fresh microcode plays at full volume, whatever the last one was told.
    m_uAttenuationLeft = m_uAttenuationRight = 0;
    ChangeSRB(0, keSRBFIFOEnable | keSRBProcessorEnable);
    // Must come before the processor runs. An acknowledgement left from an earlier start would
    // otherwise pass for the new one, and clearing later could wipe out the new one.
    AckClear();
    return m_pProcessor->Run() && AckWait();
}

// A board that already has a heartbeat is taken over warm, without a new start, unless a reset is
// forced. After any failed pass `warm` is false, so the next pass loads the processor afresh.
boolean_t KSCMPEG2DecoderDevice::Run() {
    bool warm = !m_bForcedReset && IsRunning();
    for (int retries = gknStartRetries;; --retries, warm = false) {
        if (!warm && !StartMicrocode()) {
            if (retries == 0 || !Reset())
                return FALSE;
            continue;
        }
        if (!m_bForcedReset)
            ChangeSRB(0, keSRBFIFOEnable);
        // The acknowledgement alone is not enough; the heartbeat must move too before any message
        // is posted.
        if (IsRunning())
            break;
        // `Reset` is tested first, so the board is reset even when no retries are left.
        if (!Reset() || retries == 0)
            return kclFail(keErrorSystemCall);
    }

    uint8_t id[sizeof(uint32_t)];
    for (uint32_t byte = 0; byte < sizeof id; ++byte)
        id[byte] = Inpb(KSCEISABus::gknIDOffset + byte);
    // The ID is read with its highest byte first and posted with its lowest first: bytes 12 34 56
    // 78 (hex) become 0x12345678 and go out as 78 56 34 12.
    return MessageValuePost(keDecMsgBoardID, kclLoadBE32(id)) &&
           MessageValuePost(keDecMsgProceed, TRUE);
}

// The feed stops first, so that it does not write to a halted processor. If the halt fails, the
// state stays as it was, but the feed thread is already gone.
boolean_t KSCMPEG2DecoderDevice::Halt() {
    KillFeedThread();
    if (!m_pProcessor->Halt())
        return kclFail(keErrorDevice, "Microcode will not halt!");
    SetState(keDecoderHalted);
    return TRUE;
}

boolean_t KSCMPEG2DecoderDevice::EvInitialize() {
    SetState(keDecoderIdle);
    return Run();
}

boolean_t KSCMPEG2DecoderDevice::EvClose() {
    Stop();
    m_bStartSettingsSent = false;
    return TRUE;
}

// ---- Messages ----

boolean_t KSCMPEG2DecoderDevice::Ack() {
    return m_pChannel->Ack();
}

void KSCMPEG2DecoderDevice::AckClear() {
    m_pChannel->AckClear();
}

boolean_t KSCMPEG2DecoderDevice::AckWait() {
    if (!kclPollBoard(gknAckMilliseconds, [this] { return Ack(); }))
        return kclFail(keErrorHardwareTimeout);
    // Cleared once seen, so that the next wait cannot be satisfied by the same acknowledgement.
    AckClear();
    return TRUE;
}

boolean_t KSCMPEG2DecoderDevice::MessagePost(teMsg id, const uint8_t* params, uint32_t count) {
    m_pChannel->MessagePost(id, params, count);
    return TRUE;
}

// The value travels as four bytes, lowest first, whatever the host's byte order: 1 goes as 01 00
// 00 00.
boolean_t KSCMPEG2DecoderDevice::MessageValuePost(teMsg id, uint32_t value) {
    uint8_t bytes[sizeof value];
    kclStoreLE32(bytes, value);
    return MessagePost(id, bytes, sizeof bytes);
}

boolean_t KSCMPEG2DecoderDevice::IsMessagePending() {
    const Lock lock(GetLock());  // replies change the state
    return m_pChannel->IsMessagePending();
}

// Each poll reads replies and takes the lock just for that moment, so other threads can get in
// during the two seconds.
boolean_t KSCMPEG2DecoderDevice::MessageWait() {
    return kclPollBoard(gknReplyMilliseconds, [this] { return !IsMessagePending(); }) ||
           kclFail(keErrorHardwareTimeout);
}

boolean_t KSCMPEG2DecoderDevice::MessageSend(teMsg id, const uint8_t* params, uint32_t count) {
    return MessagePost(id, params, count) && MessageWait();
}

// Sends the content in pieces no larger than the FIFO, each under the next message number. With a
// FIFO of 4096 bytes, 10000 bytes go as 4096, 4096 and 1808 under `id`, `id + 1` and `id + 2`. The
// lock is held throughout. An empty buffer posts nothing.
boolean_t KSCMPEG2DecoderDevice::PacketPost(teMsg id, KSCBuffer* buffer) {
    if (!buffer)
        return kclFail(keErrorBadArgument);

    const Lock lock(GetLock());
    for (auto rest = buffer->Content(); !rest.empty(); id = static_cast<teMsg>(id + 1)) {
        const auto count = static_cast<uint32_t>(std::min<size_t>(rest.size(), m_pFIFO->Size()));
        // A FIFO that does not drain in time is reset and the packet goes on; this is not a
        // failure of the call.
        if (const KSCErrorProbe quiet; !m_pFIFO->WaitEmpty())
            m_pFIFO->Reset();
        // The bytes go in before the message that announces them, and the message counts words,
        // not bytes.
        if (!m_pFIFO->Write(rest.data(), count) ||
            !MessageValuePost(id, count / gknDecoderWordSize))
            return FALSE;
        rest = rest.subspan(count);
    }
    // Reached only when every piece has been posted; after a failure the buffer is not marked
    // empty, though some pieces may have gone out.
    buffer->MarkEmpty();
    return m_pFIFO->WaitEmpty();
}

boolean_t KSCMPEG2DecoderDevice::PacketSend(teMsg id, KSCBuffer* buffer) {
    return PacketPost(id, buffer) && MessageWait();
}

// ---- Video output ----

teBoardStandard KSCMPEG2DecoderDevice::TranslateVideoColorStandard() const {
    // Everything but PAL and the third standard comes out as NTSC, including no standard at all.
    if (m_eColorStandard == keDecoderStandardPAL)
        return keBoardPAL;
    return m_eColorStandard == keDecoderStandardThird ? keBoardThirdStandard : keBoardNTSC;
}

boolean_t KSCMPEG2DecoderDevice::InitializeVideoOutput() {
    if (!MessageValuePost(keDecMsgVideoStandard, TranslateVideoColorStandard()) ||
        !MessageValuePost(keDecMsgBlank, TRUE) || !MessageValuePost(keDecMsgGenlock, m_bGenlock))
        return FALSE;

    uint32_t delay = 0;
    // Posted only if the channel can tell the present delay and it differs from the wanted one. A
    // delay that cannot be read is no failure.
    if (m_bGenlock && m_pChannel->VideoGenlockDelayGet(&delay) && delay != m_uGenlockDelay &&
        !MessageValuePost(keDecMsgSetGenlockDelay, m_uGenlockDelay))
        return FALSE;

    if (m_eProduct == KSCProduct::keTypeM2DSDI ||
        (m_eProduct == KSCProduct::keTypeM2D && m_uRevision == gknAnalogRevisionWithSerial))
        SetSerialStandard();
    return TRUE;
}

void KSCMPEG2DecoderDevice::SetSerialStandard() {
    // The serial output knows two settings here, so the third standard is treated as NTSC. If the
    // output already matches, the wait is skipped as well.
    const bool pal = TranslateVideoColorStandard() == keBoardPAL;
    if (pal == (IsSerialD1OutPAL() != FALSE))
        return;
    Sleep(gknSerialSettleMicroseconds);
    if (pal)
        SetSerialD1OutPAL();
    else
        SetSerialD1OutNTSC();
}
