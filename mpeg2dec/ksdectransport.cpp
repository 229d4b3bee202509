// The device's states: starting a stream, feeding it, moving through it, and stopping.
#include <utility>

#include "common/kserror.h"
#include "mpeg2dec/ksdecdpram.h"
#include "mpeg2dec/ksdecfeed.h"
#include "mpeg2dec/ksdecparts.h"
#include "mpeg2dec/ksm2decdev.h"

namespace {

bool IsBeforePlaying(teDecoderState state) {
    return state == keDecoderPrefilling || state == keDecoderReady;
}

bool IsPlayingOrPaused(teDecoderState state) {
    return state == keDecoderPlaying || state == keDecoderPaused;
}

// A range test, so it depends on the order in which the states are declared.
bool IsEnding(teDecoderState state) {
    return state >= keDecoderDraining && state <= keDecoderFinished;
}

}  // namespace

// ---- Starting ----

teBoardStreamType KSCMPEG2DecoderDevice::TranslateStreamType() const {
    switch (m_eStreamType) {
    case KSCMPEGStreamSettings::keTypeVideo:
        return keBoardVideo;
    case KSCMPEGStreamSettings::keTypeAudio:
        return keBoardAudio;
    case KSCMPEGStreamSettings::keTypeMPEG2Program:
        return keBoardMPEG2Program;
    case KSCMPEGStreamSettings::keTypeMPEG2Transport:
        return keBoardMPEG2Transport;
    default:
        return keBoardMPEG1System;
    }
}

// A start is accepted from idle alone. It points the feed at its first ring, empties the FIFO, and
// then either starts playing at once or lets the board prefill, with the transport idle until
// something starts it.
boolean_t KSCMPEG2DecoderDevice::EvStart() {
    const Lock lock(GetLock());
    if (GetState() != keDecoderIdle)
        return kclFail(keErrorWrongState);

    const teBoardStreamType type = TranslateStreamType();
    if (m_bSeparateInputs || type == keBoardVideo)
        m_pFeed->Restart(KSCDecoderFeed::keInputVideo);
    else
        m_pFeed->Restart(type == keBoardAudio ? KSCDecoderFeed::keInputAudio
                                              : KSCDecoderFeed::keInputMultiplexed);
    m_bPausesByItself = false;

    m_pFIFO->Reset();
    // The exchange reads the flag and sets it in one step, so the settings are posted only when it
    // was still clear.
    if (!std::exchange(m_bStartSettingsSent, true) && !PostStartSettings())
        return FALSE;
    m_pChannel->MessageInit();
    SetState(keDecoderPrefilling);

    // These streams skip the prefill. TransportStart refuses an idle device, so the state has to
    // be set before this call.
    if (m_bSeparateInputs || type == keBoardAudio || m_uFramesToPlay > 0)
        return TransportStart();
    m_pChannel->MessagePending();
    return MessagePost(std::exchange(m_bMidstream, false) ? keDecMsgDecodeMidstream
                                                          : keDecMsgDecode) &&
           SetTransportState(keTransportStateIdle);
}

// Separate inputs take precedence over the stream's own type. Video alone has no sound, so it gets
// no sampling rate.
boolean_t KSCMPEG2DecoderDevice::PostStartSettings() {
    const teBoardStreamType type = m_bSeparateInputs ? keBoardSeparate : TranslateStreamType();
    return MessageValuePost(keDecMsgSetUpFirst, TRUE) &&
           MessageValuePost(keDecMsgSetUpSecond, TRUE) &&
           MessageValuePost(keDecMsgStreamType, type) &&
           (type == keBoardVideo || MessageValuePost(keDecMsgSamplingRate, m_uSamplingRate));
}

// EvStart and EndOfStream call this with the lock already held, so the lock has to be recursive.
boolean_t KSCMPEG2DecoderDevice::TransportStart() {
    const Lock lock(GetLock());
    if (!IsBeforePlaying(GetState()))
        return kclFail(keErrorWrongState);

    // Blanking and muting go out ahead of the play command, so that no picture or sound gets
    // through first. Each is left out for a stream that has no such part.
    if (m_bBlanked && m_eStreamType != KSCMPEGStreamSettings::keTypeAudio &&
        !MessageValuePost(keDecMsgBlank, TRUE))
        return FALSE;
    if (m_bMuted && m_eStreamType != KSCMPEGStreamSettings::keTypeVideo &&
        !MessageValuePost(keDecMsgMute, TRUE))
        return FALSE;

    // Read now, because PostFirstPlayCommand clears these flags as it uses them.
    const bool pauses = m_bScanToFirstIFrame || m_bPauseAtFirstFrame;
    if (!PostFirstPlayCommand())
        return FALSE;
    if (!pauses && m_eSpeedMode != keModeNormal &&
        !MessagePost(m_eSpeedMode == keModeSlow ? keDecMsgSlow : keDecMsgFastForward))
        return FALSE;
    SetState(pauses ? keDecoderPaused : keDecoderPlaying);
    return SetTransportState(pauses ? keTransportStatePaused : keTransportStateRunning);
}

// A frame count comes first, then the scan, then the pause at the first frame. The request that is
// used is cleared, so it holds for one start. With a count of 5 the board is told to play 5
// frames, and the same 5 is kept in m_uPauseAtFrame.
boolean_t KSCMPEG2DecoderDevice::PostFirstPlayCommand() {
    if (m_uFramesToPlay > 0) {
        m_bPausesByItself = true;
        m_uPauseAtFrame = m_uFramesToPlay;
        return MessageValuePost(keDecMsgPlayFrames, std::exchange(m_uFramesToPlay, 0));
    }
    if (std::exchange(m_bScanToFirstIFrame, false))
        return MessagePost(keDecMsgPlay) && MessagePost(keDecMsgScan);
    if (std::exchange(m_bPauseAtFirstFrame, false))
        return MessageValuePost(keDecMsgPlayFrames, 1);
    return MessagePost(keDecMsgPlay);
}

// ---- Feeding ----

boolean_t KSCMPEG2DecoderDevice::IsEmpty() {
    const Lock lock(GetLock());
    return m_pFeed->IsEmpty();
}

boolean_t KSCMPEG2DecoderDevice::IsEOS() {
    const Lock lock(GetLock());
    return m_pFeed->IsEOS();
}

boolean_t KSCMPEG2DecoderDevice::TransferReady() {
    return m_pFIFO->IsEmpty();
}

// Does nothing, and succeeds, unless a stream is started and the FIFO is empty.
boolean_t KSCMPEG2DecoderDevice::EvInterrupt() {
    return !IsStarted() || !TransferReady() || EvProcess();
}

boolean_t KSCMPEG2DecoderDevice::EvProcess() {
    Lock lock(GetLock());
    // Once the end is posted there is nothing left to feed, and polling turns into waiting for the
    // board's answer. The lock is handed over because the wait releases it while it sleeps.
    if (GetState() >= keDecoderEndPosted)
        return m_pFeed->AwaitPlayedOut(lock);
    if (m_pFeed->IsBusy()) {
        // The caller is polling, and the feed may be waiting for this very core.
        lock.unlock();
        Sleep(0);
        return TRUE;
    }
    if (GetState() == keDecoderIdle)
        return kclFail(keErrorWrongState);

    switch (m_pFeed->Process()) {
    case KSCDecoderFeed::keStepFailed:
        return FALSE;
    case KSCDecoderFeed::keStepEnded:
        return ProcessEndOfStream();
    default:
        return TRUE;
    }
}

// To be called without the lock. End joins the feed's thread, which needs the lock back after a
// pause before it can see the stop request, so holding it here could block both.
boolean_t KSCMPEG2DecoderDevice::KillFeedThread() {
    m_pFeed->End();
    return TRUE;
}

void KSCMPEG2DecoderDevice::DropInput() {
    if (m_pFeed)
        m_pFeed->Drop();
}

// ---- Moving through the stream ----

boolean_t KSCMPEG2DecoderDevice::TransportStartPause(uint32_t frames) {
    // Before playing, the count is just kept for PostFirstPlayCommand to use at the start. While
    // playing or paused, it is posted at once, and the continue after it sets the board going.
    const Lock lock(GetLock());
    if (!IsPlayingOrPaused(GetState())) {
        m_uFramesToPlay = frames;
        return TRUE;
    }
    return MessageValuePost(keDecMsgPlayFrames, frames) && MessagePost(keDecMsgContinue) &&
           SetTransportState(keTransportStatePaused);
}

// A stream whose end has been posted stays ended, or the board's answer to that would be lost; and
// without a stream the device stays idle, or it would refuse the next start.
boolean_t KSCMPEG2DecoderDevice::Transport(teMsg command, tkeTransportState transport) {
    const Lock lock(GetLock());
    if (!MessagePost(command))
        return FALSE;
    if (IsBeforePlaying(GetState()) || IsPlayingOrPaused(GetState()))
        SetState(transport == keTransportStatePaused ? keDecoderPaused : keDecoderPlaying);
    return SetTransportState(transport);
}

boolean_t KSCMPEG2DecoderDevice::TransportPause() {
    const Lock lock(GetLock());
    // Pausing when not running counts as success and posts nothing.
    if (GetTransportState() != keTransportStateRunning)
        return TRUE;
    return m_pChannel->GetFinalState() && Transport(keDecMsgPause, keTransportStatePaused);
}

// Cancels the pending pause requests and returns to normal speed. Only a paused device changes its
// state here; one that is prefilling keeps its state, and the running transport tells the feed
// that the board no longer answers its writes.
boolean_t KSCMPEG2DecoderDevice::TransportContinue() {
    const Lock lock(GetLock());
    m_uFramesToPlay = 0;
    m_bPauseAtFirstFrame = m_bPausesByItself = false;
    m_eSpeedMode = keModeNormal;

    if (!MessagePost(keDecMsgContinue))
        return FALSE;
    SetTransportState(keTransportStateRunning);
    if (GetState() == keDecoderPaused)
        SetState(keDecoderPlaying);
    return m_pChannel->GetFinalState();
}

// Scan and step set the transport to paused, so the feed's waits on the board do not add to its
// stall time.
boolean_t KSCMPEG2DecoderDevice::TransportScan() {
    return Transport(keDecMsgScan, keTransportStatePaused);
}

boolean_t KSCMPEG2DecoderDevice::TransportStep() {
    return Transport(keDecMsgStep, keTransportStatePaused);
}

boolean_t KSCMPEG2DecoderDevice::TransportSlow() {
    const Lock lock(GetLock());
    // Kept beyond this command: TransportStart posts the speed again for a later stream, until a
    // continue or a stop with m_bResetSpeedOnStop restores normal.
    m_eSpeedMode = keModeSlow;
    return Transport(keDecMsgSlow, keTransportStateRunning);
}

boolean_t KSCMPEG2DecoderDevice::TransportFastForward() {
    const Lock lock(GetLock());
    m_eSpeedMode = keModeFastForward;
    return Transport(keDecMsgFastForward, keTransportStateRunning);
}

// ---- Ending and stopping ----

boolean_t KSCMPEG2DecoderDevice::EndOfStream() {
    // The marker queues behind the data already in the ring, so the feed gets to it last. The
    // IsEOS test keeps a repeated call from adding a second one.
    const Lock lock(GetLock());
    if (GetState() == keDecoderPlaying && !m_pFeed->Current().IsEOS())
        m_pFeed->Current().PutBuffer(CRingBuffer::EndOfStream());
    else if (GetState() == keDecoderPrefilling)
        return TransportStart();
    return TRUE;
}

// A short stream can run out before playback has begun. The board then gets its play command
// first, so that it plays what it holds before it is told of the end. The new state sends later
// EvProcess calls to AwaitPlayedOut.
boolean_t KSCMPEG2DecoderDevice::ProcessEndOfStream() {
    const tkeTransportState transport = GetTransportState();
    if (GetState() != keDecoderPlaying &&
        (transport == keTransportStateIdle || transport == keTransportStateStopped)) {
        if (!MessagePost(keDecMsgPlay))
            return FALSE;
        SetTransportState(keTransportStateRunning);
    }
    if (!MessageValuePost(keDecMsgEndOfStream, TRUE))
        return FALSE;
    m_pChannel->MessagePending();
    SetState(keDecoderEndPosted);
    return TRUE;
}

// Leaves the device idle, which is what EvStart requires. The last state is collected before the
// stop is posted, and the unanswered messages are forgotten after it.
void KSCMPEG2DecoderDevice::StopBoard() {
    SetState(keDecoderFinished);
    SetTransportState(keTransportStateStopped);
    m_pChannel->GetFinalState();
    // Teardown posts the stop whatever came before; the record keeps the step that failed.
    static_cast<void>(MessagePost(m_bFreezeFrameOnStop ? keDecMsgStopFrozen : keDecMsgStop));

    // What the board has not answered by now it never will, and no later wait may count on it.
    IsMessagePending();
    m_pChannel->MessageForget();
    SetState(keDecoderIdle);
}

// The input is dropped first, which joins the feed's thread, so no write can follow the stop. A
// stream that has not begun to play is left for EvStop.
boolean_t KSCMPEG2DecoderDevice::TransportStop() {
    DropInput();
    if (IsPlayingOrPaused(GetState()) || IsEnding(GetState()))
        StopBoard();
    return TRUE;
}

boolean_t KSCMPEG2DecoderDevice::EvStop() {
    TransportStop();
    // If TransportStop has stopped the board the state is idle by now, so the board is not stopped
    // twice.
    if (IsBeforePlaying(GetState()))
        StopBoard();
    if (m_bResetSpeedOnStop)
        m_eSpeedMode = keModeNormal;
    return TRUE;
}
