// How a play list takes its decoder from clip to clip.
#include <utility>

#include "common/kserror.h"
#include "mpeg2dec/ksmpgdec.h"
#include "mpeg2dec/ksplaylist.h"

namespace {

constexpr char gkszNoDecoder[] = "No Decoder Attached.";

}  // namespace

const char* const cPListCycleState[] = {
    "kePLC_IDLE",
    "kePLC_CLIP1_READY",
    "kePLC_DECODER_INITIALIZED",
    "kePLC_CLOSING_PREVIOUS",
    "kePLC_PREFILL_NEXT",
    "kePLC_DECODER_FINISHING",
    "kePLC_DECODER_STOPPED",
    "kePLC_DECODER_CLOSED",
    "kePLC_OMEGA",
    "kePLC_STATE_ERROR",
};

// ---- Transitions ----

boolean_t KSCPlayListProcessor::Enter(tePlayListCycleState state) {
    m_eState = state;
    // TRUE lets a transition stand last in an && chain, so that the state moves on only when the
    // steps before it have succeeded.
    return TRUE;
}

// A clip's failure can be tried again, but the decoder's cannot.
boolean_t KSCPlayListProcessor::CheckDecoder(boolean_t succeeded) {
    if (!succeeded)
        m_eState = kePLC_STATE_ERROR;
    return succeeded;
}

// Makes at most one transition for each call. A clip that fails in kePLC_CLIP1_READY or
// kePLC_DECODER_CLOSED leaves the state as it was, so that the next call tries the same again. A
// failure caught by CheckDecoder ends in kePLC_STATE_ERROR, which only EvClose leaves.
boolean_t KSCPlayListProcessor::CycleAdvance() {
    switch (m_eState) {
    case kePLC_IDLE:
        return PrepareFirstClip();
    case kePLC_CLIP1_READY:
        if (!m_pCurrent->InProcess(m_pDecoder) || !CheckDecoder(m_pDecoder->Initialize()))
            return FALSE;
        m_pDecoder->SetFreezeFrameOnStop(m_bDisplayLastFrameBetween);
        m_bReady = true;
        return Enter(kePLC_DECODER_INITIALIZED);
    case kePLC_DECODER_INITIALIZED:
        if (!CheckDecoder(m_pDecoder->Start()))
            return FALSE;
        m_bMore = true;
        return Enter(kePLC_CLOSING_PREVIOUS);
    case kePLC_CLOSING_PREVIOUS:
        // `AbortElement` may have chosen it already.
        if (!m_pNext)
            m_pNext = NextClip();
        return Enter(kePLC_PREFILL_NEXT);
    case kePLC_PREFILL_NEXT:
        return SwitchClips();
    case kePLC_DECODER_FINISHING:
        // SwitchClips leaves no current clip when there was no next one. Clearing m_bMore here is
        // what later takes kePLC_DECODER_CLOSED to kePLC_OMEGA instead of back to
        // kePLC_CLIP1_READY.
        if (!m_pCurrent)
            m_bMore = m_bReady = false;
        return CheckDecoder(m_pDecoder->Stop()) && Enter(kePLC_DECODER_STOPPED) &&
               (!m_pPrevious || m_pPrevious->Stop());
    case kePLC_DECODER_STOPPED:
        if (!LetGo(m_pPrevious))
            return FALSE;
        // If nothing has changed, the decoder stays initialized and needs only another Start.
        // Otherwise it is closed, and goes through Initialize again by way of kePLC_CLIP1_READY.
        if (m_bChanged)
            return CheckDecoder(m_pDecoder->Close()) && Enter(kePLC_DECODER_CLOSED);
        return AttachCurrentClip() && Enter(kePLC_DECODER_INITIALIZED);
    case kePLC_DECODER_CLOSED:
        return m_bMore ? m_pCurrent->Prefill() && Enter(kePLC_CLIP1_READY) : Enter(kePLC_OMEGA);
    case kePLC_OMEGA:
        return TRUE;
    case kePLC_STATE_ERROR:
        return FALSE;
    }
    return kclFail(keErrorRange, "State attribute is invalid.");
}

boolean_t KSCPlayListProcessor::PrepareFirstClip() {
    if (!m_pDecoder)
        return kclFail(keErrorBadArgument, gkszNoDecoder);
    LetGoOfAll();
    Rewind();
    m_pDecoder->Loop(FALSE);
    m_pDecoder->SetEndOfPlaylist(FALSE);

    // In an empty list this gives null. LetGoOfAll has cleared m_bMore, so kePLC_DECODER_CLOSED
    // goes straight on to kePLC_OMEGA and the decoder is not initialized.
    m_pCurrent = NextClip();
    if (!m_pCurrent)
        return Enter(kePLC_DECODER_CLOSED);
    return m_pCurrent->Start() && m_pCurrent->Prefill() && Enter(kePLC_CLIP1_READY);
}

boolean_t KSCPlayListProcessor::SwitchClips() {
    if (!m_pCurrent->DetachDecoder())
        return FALSE;
    boolean_t reinitialize = FALSE;
    CompareClips(m_pNext, m_pCurrent, reinitialize, m_bChanged);

    // A clip that follows itself has to be taken down before it can begin again.
    if (m_pNext != m_pCurrent) {
        // The role is about to be overwritten, and the older clip could otherwise stay active and
        // unclosed. With Z previous, A current and B next, Z is let go, A becomes previous and B
        // current.
        if (!LetGo(m_pPrevious))
            return FALSE;
        m_pPrevious = m_pCurrent;
    } else if (!m_pCurrent->Close()) {
        return FALSE;
    }
    m_pCurrent = std::exchange(m_pNext, nullptr);

    if (reinitialize)
        return Enter(kePLC_DECODER_FINISHING);
    // The state moves first here: the roles have shifted already, and a second SwitchClips after a
    // failed attach would pass over the new clip.
    return Enter(kePLC_CLOSING_PREVIOUS) && AttachCurrentClip() && m_pDecoder->Start();
}

boolean_t KSCPlayListProcessor::AttachCurrentClip() {
    return m_pCurrent->Prefill() && m_pCurrent->InProcess(m_pDecoder);
}

boolean_t KSCPlayListProcessor::LetGo(Clip*& clip) {
    // The role is emptied before the comparison, so that the clip is compared only with roles that
    // it still holds. If it is both current and next, giving up one of the two leaves it active
    // and open.
    Clip* leaving = std::exchange(clip, nullptr);
    // A clip that is in the list twice can have another role still.
    if (!leaving || leaving == m_pCurrent || leaving == m_pNext)
        return TRUE;
    // NextClip set this mark. While it stands, RemoveItem and MoveItem refuse the clip, so it is
    // cleared even if Close then fails.
    leaving->IsActive(FALSE);
    return leaving->Close();
}

boolean_t KSCPlayListProcessor::LetGoOfAll() {
    KSCFirstError steps;
    for (Clip** clip : {&m_pCurrent, &m_pPrevious, &m_pNext})
        steps.Check(LetGo(*clip));
    m_pItem = nullptr;
    m_bMore = m_bReady = false;
    m_bChanged = TRUE;
    return steps.Finish();
}

// ---- Steps ----

boolean_t KSCPlayListProcessor::EvProcess() {
    switch (m_eState) {
    case kePLC_IDLE:
    case kePLC_OMEGA:
        return TRUE;
    case kePLC_CLIP1_READY:
    case kePLC_DECODER_INITIALIZED:
        return !IsStarted() || CycleAdvance();
    case kePLC_CLOSING_PREVIOUS:
        return StepClosingPrevious();
    case kePLC_PREFILL_NEXT:
        return StepPrefillingNext();
    case kePLC_DECODER_FINISHING:
        return StepFinishing();
    case kePLC_DECODER_STOPPED:
    case kePLC_DECODER_CLOSED:
        return CycleAdvance();
    case kePLC_STATE_ERROR:
        return FALSE;
    }
    return kclFail(keErrorRange, "State attribute invalid.");
}

// While a list plays, its decoder always has more to do, unless its transport has been stopped.
bool KSCPlayListProcessor::IsCalledOff() const {
    return m_pDecoder->IsStarted() && !m_pDecoder->IsMore();
}

boolean_t KSCPlayListProcessor::StepPreviousClip() {
    return m_pPrevious && m_pPrevious->IsClosing() ? m_pPrevious->Closer() : LetGo(m_pPrevious);
}

boolean_t KSCPlayListProcessor::StepClosingPrevious() {
    // Judged before the steps below, which may let the previous clip go. The call that does so
    // still returns without advancing, and the next one moves on.
    const bool goAhead = !m_pPrevious || !m_pCurrent->IsMore();
    if (!StepPreviousClip() || !(m_pCurrent->IsMore() ? m_pCurrent->Process() : LetGo(m_pPrevious)))
        return FALSE;
    // After an abort the decoder is stopped, and the next state moves on.
    if (m_pDecoder->IsStarted() && !m_pDecoder->Process())
        return FALSE;
    return !goAhead || CycleAdvance();
}

boolean_t KSCPlayListProcessor::StepPrefillingNext() {
    // With m_pNext gone, SwitchClips leaves no current clip and the list plays no further. After
    // AbortClip the decoder is no longer started, so this test fails and the next clip takes over.
    if (IsCalledOff())
        return LetGo(m_pNext) && CycleAdvance();

    // Both answers are taken before Process can change them, so the switch comes one call after
    // the clip has run out or the decoder has stopped.
    const bool decoding = m_pDecoder->IsStarted();
    const bool feeding = m_pCurrent->IsMore();
    if ((feeding && !m_pCurrent->Process()) || (decoding && !m_pDecoder->Process()))
        return FALSE;
    return StepNextClip() && ((feeding && decoding) || CycleAdvance());
}

boolean_t KSCPlayListProcessor::StepFinishing() {
    // Without a current clip, CycleAdvance clears m_bMore, and so the list ends here.
    if (!StepPreviousClip() || (IsCalledOff() && !LetGo(m_pCurrent)))
        return FALSE;
    return m_pDecoder->WaitingForLastFrame() ? m_pDecoder->Process() : CycleAdvance();
}

boolean_t KSCPlayListProcessor::StepNextClip() {
    if (!m_pNext || m_pNext == m_pCurrent)
        return TRUE;
    if (m_pNext->IsReady())
        return m_pNext->Process();

    // A clip that will not start fails the list when its turn comes, and not the one that plays.
    static_cast<void>(m_pNext->Start());
    return m_pNext->Advance();
}

// ---- Life cycle ----

boolean_t KSCPlayListProcessor::EvInitialize() {
    if (m_eState == kePLC_DECODER_CLOSED || m_eState == kePLC_OMEGA)
        m_eState = kePLC_IDLE;
    return m_eState == kePLC_IDLE ? CycleAdvance() : m_eState != kePLC_STATE_ERROR;
}

boolean_t KSCPlayListProcessor::EvStart() {
    // Relies on the order of the states. From kePLC_IDLE three transitions reach
    // kePLC_CLOSING_PREVIOUS, while an empty list goes to kePLC_DECODER_CLOSED and leaves the loop
    // after one.
    while (m_eState < kePLC_CLOSING_PREVIOUS) {
        if (!CycleAdvance())
            return FALSE;
    }
    return m_eState != kePLC_STATE_ERROR;
}

boolean_t KSCPlayListProcessor::EvStop() {
    m_bMore = m_bReady = false;
    // Past kePLC_DECODER_FINISHING the decoder has been stopped already or the list has failed. In
    // kePLC_IDLE there may be no decoder at all, since it is PrepareFirstClip that insists on one.
    if (m_eState == kePLC_IDLE || m_eState > kePLC_DECODER_FINISHING)
        return m_eState != kePLC_STATE_ERROR;

    KSCFirstError steps;
    steps.Check(m_pDecoder->Stop());
    for (Clip* clip : {m_pCurrent, m_pPrevious, m_pNext})
        steps.Check(!clip || clip->Stop());
    return steps.Finish();
}

boolean_t KSCPlayListProcessor::EvClose() {
    KSCFirstError steps;
    if (m_eState != kePLC_IDLE && m_eState != kePLC_OMEGA) {
        steps.Check(!m_pDecoder || m_pDecoder->Close());
        m_eState = kePLC_OMEGA;
    }
    // Left waiting for more clips, the decoder would never finish a stream of its own.
    if (m_pDecoder)
        m_pDecoder->SetEndOfPlaylist(TRUE);
    steps.Check(LetGoOfAll());
    return steps.Finish();
}

// ---- The application's commands ----

boolean_t KSCPlayListProcessor::DisplayLastFrameBtwnClips(boolean_t display) {
    m_bDisplayLastFrameBetween = display != FALSE;
    if (m_eState >= kePLC_DECODER_INITIALIZED && m_eState <= kePLC_DECODER_STOPPED)
        m_pDecoder->SetFreezeFrameOnStop(m_bDisplayLastFrameBetween);
    return m_bDisplayLastFrameBetween;
}

boolean_t KSCPlayListProcessor::AbortClip() {
    // The state is left alone: later EvProcess calls find the decoder stopped and go on to the
    // next clip.
    return m_pDecoder ? m_pDecoder->Stop() : kclFail(keErrorBadArgument, gkszNoDecoder);
}

boolean_t KSCPlayListProcessor::AbortElement() {
    KSCFirstError steps;
    // While the walk is on a nested list's first clip, an earlier item may still be playing.
    if (const KSCPlayListProcessor* list = AsList(m_pItem); list && list->CurrentIndex() != 0) {
        // Drops the nested list's clip and, with m_pItem null, makes NextClip take the item after
        // that list. If a list of a, b and c stands before d, and a plays with b next, d becomes
        // the next clip.
        steps.Check(LetGo(m_pNext));
        m_pItem = nullptr;
        m_pNext = NextClip();
    }
    steps.Check(AbortClip());
    return steps.Finish();
}
