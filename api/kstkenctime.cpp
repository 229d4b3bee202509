// All that a toolkit encoder does by the clock of its input.
#include <utility>

#include "api/kstkenc.h"
#include "apiutil/kstkconvert.h"
#include "common/ksencoder.h"
#include "common/kserror.h"

namespace {

// The four values as they are: at the rate of that video, or at 29.97 a second without any.
KSCTimecode KSCTime(const KSTKCTimeCode& code, const KSCMPEGStreamVideoSettings* video = nullptr) {
    const uint32_t rate = video ? video->GetFrameRate() : KSCTimecode::gknRateDefault;
    return KSTKCTimeCodeEx(code, rate).GetTimecode();
}

KSCTimecode NormalizedKSCTime(const KSTKCTimeCode& code, const KSCMPEGStreamVideoSettings* video) {
    KSCTimecode time = KSCTime(code, video);
    time.Normalize();
    return time;
}

}  // namespace

// ---- Requests ----

KSCTimecode KSTKCMPEGEncoder::CTime::Resolve(unsigned int rate) const {
    KSCTimecode time = KSTKCTimeCodeEx(m_code, m_uRate != 0 ? m_uRate : rate).GetTimecode();
    if (m_frame)
        time.SetTotalFrames(kclApiToKSCWord(*m_frame));
    time.Normalize();
    return time;
}

unsigned long KSTKCMPEGEncoder::CTime::GetFrame() const {
    if (m_frame)
        return *m_frame;
    return m_uRate != 0 ? KSTKCTimeCodeEx(m_code, m_uRate).GetTotalFrames() : 0;
}

boolean_t KSTKCMPEGEncoder::trRequest::Ask(const CTime& time) {
    Retire();
    pending = time;
    return TRUE;
}

void KSTKCMPEGEncoder::trRequest::Retire() {
    applied = std::exchange(pending, std::nullopt);
}

auto KSTKCMPEGEncoder::Shown(const trRequest& request) const -> const std::optional<CTime>& {
    return IsStarted() ? request.applied : request.pending;
}

KSTKCTimeCodeEx KSTKCMPEGEncoder::GetTime(const trRequest& request) const {
    const std::optional<CTime>& time = Shown(request);
    return time ? ConvertToUserTimeUnits(KSTKCTimeCodeEx(Resolve(*time))) : KSTKCTimeCodeEx();
}

unsigned long KSTKCMPEGEncoder::GetFrame(const trRequest& request) const {
    const std::optional<CTime>& time = Shown(request);
    return time ? time->GetFrame() : 0;
}

KSCTimecode KSTKCMPEGEncoder::Resolve(const CTime& time) const {
    return time.Resolve(GetUserFrameRate(GetFrameRate()));
}

boolean_t KSTKCMPEGEncoder::ArmRequests() {
    if (!m_stop.pending)
        return !m_start.pending || kclFail(keErrorInvalid, "Stop time is not set");

    // Resolved first, since the clock takes on the rate of a timed start.
    const KSCTimecode stop = Resolve(*m_stop.pending);
    const boolean_t started = m_start.pending
                                  ? m_pEncoder->TransportStart(Resolve(*m_start.pending))
                                  : m_pEncoder->TransportStart();
    return started && m_pEncoder->TransportStop(stop);
}

// ---- The clock ----

unsigned int KSTKCMPEGEncoder::GetFrameRate() const {
    if (IsInitialized())
        return m_pEncoder->GetCurrentTimeCode().GetFrameRate();
    const KSCMPEGStreamVideoSettings* video = GetKSCVideoSettings();
    return video ? video->GetFrameRate() : KSCTimecode::gknRateDefault;
}

boolean_t KSTKCMPEGEncoder::SetClock(const CTime& time) {
    return CheckEncoder() && m_pEncoder->SetCurrentTimeCode(Resolve(time));
}

KSTKCTimeCodeEx KSTKCMPEGEncoder::GetCurrentTimeCode() const {
    const KSCTimecode now = m_pEncoder ? m_pEncoder->GetCurrentTimeCode() : KSCTimecode();
    return ConvertToUserTimeUnits(KSTKCTimeCodeEx(now));
}

unsigned long KSTKCMPEGEncoder::GetCurrentFrame() const {
    return m_pEncoder ? m_pEncoder->GetCurrentTimeCode().GetTotalFrames() : 0;
}

boolean_t KSTKCMPEGEncoder::SetVideoOutputTime(const KSTKCTimeCode& time) {
    return CheckEncoder() &&
           m_pEncoder->SetVideoOutputTimecode(KSCTime(time, GetKSCVideoSettings()));
}

// ---- The transport ----

boolean_t KSTKCMPEGEncoder::TransportStart() {
    return CheckEncoder() && m_pEncoder->TransportStart();
}

boolean_t KSTKCMPEGEncoder::TransportStop() {
    return CheckEncoder() && m_pEncoder->TransportStop();
}

boolean_t KSTKCMPEGEncoder::TransportPause() {
    return CheckEncoder() && m_pEncoder->TransportPause();
}

boolean_t KSTKCMPEGEncoder::TransportContinue() {
    return CheckEncoder() && m_pEncoder->TransportContinue();
}

boolean_t KSTKCMPEGEncoder::TransportStart(const KSTKCTimeCode& at) {
    return CheckEncoder() &&
           m_pEncoder->TransportStart(NormalizedKSCTime(at, GetKSCVideoSettings()));
}

boolean_t KSTKCMPEGEncoder::TransportStop(const KSTKCTimeCode& at) {
    return CheckEncoder() &&
           m_pEncoder->TransportStop(NormalizedKSCTime(at, GetKSCVideoSettings()));
}

boolean_t KSTKCMPEGEncoder::TransportPause(const KSTKCTimeCode& at) {
    return CheckEncoder() &&
           m_pEncoder->TransportPause(NormalizedKSCTime(at, GetKSCVideoSettings()));
}

boolean_t KSTKCMPEGEncoder::TransportContinue(const KSTKCTimeCode& at) {
    return CheckEncoder() &&
           m_pEncoder->TransportContinue(NormalizedKSCTime(at, GetKSCVideoSettings()));
}

// ---- Events travel at a nominal rate, and the board reads their values at that of its input ----

boolean_t KSTKCMPEGEncoder::MuteAudioChannelsAt(const KSTKCTimeCode& at, boolean_t left,
                                                boolean_t right) {
    return CheckEncoder() && m_pEncoder->MuteAudioChannelsAt(KSCTime(at), left, right);
}

boolean_t KSTKCMPEGEncoder::ChangeSceneAt(const KSTKCTimeCode& at) {
    return CheckEncoder() && m_pEncoder->ChangeSceneAt(KSCTime(at));
}

boolean_t KSTKCMPEGEncoder::BeginFadeAt(const KSTKCTimeCode& at) {
    return CheckEncoder() && m_pEncoder->BeginFadeAt(KSCTime(at));
}

boolean_t KSTKCMPEGEncoder::EndFadeAt(const KSTKCTimeCode& at) {
    return CheckEncoder() && m_pEncoder->EndFadeAt(KSCTime(at));
}
