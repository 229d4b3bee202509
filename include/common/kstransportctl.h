// Transport control: the commands of everything that plays or records in time.
#pragma once

#include "common/kscollab.h"
#include "common/kspro.h"

class KSCTimecode;

// Every command fails with `keErrorUnsupported` until a derived class provides it, and answers
// TRUE to the matching question.
class KSCTransportControllable : public virtual KSCCollaborator {
public:
    // Boards report states too, so other values may be stored and announced.
    enum tkeTransportState : int32_t {
        keTransportStateIdle = 1,
        keTransportStateReady = 2,  // the processor is started, the transport not yet
        keTransportStateStarted = 3,
        keTransportStateRunning = 4,  // at any speed
        keTransportStatePaused = 5,   // also while scanning or stepping
        keTransportStateStopping = 6,
        keTransportStateStopped = 7,
    };

    // A command as a value.
    enum teTransport : int32_t {
        keTransportPause = 3,
        keTransportContinue = 4,
        keTransportSlow = 5,
        keTransportSlowReverse = 6,
        keTransportScan = 7,
        keTransportScanReverse = 8,
        keTransportStep = 9,
        keTransportStepReverse = 10,
        keTransportFastForward = 11,
        keTransportRewind = 12,
    };

    // Announced as `keClassTransportControllable`, with the new state as the size and this
    // interface as the data.
    enum tkeNotifyTransport : int32_t {
        keNotifyTransportState = 1,
    };

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    virtual boolean_t TransportStart() { return Unsupported(); }
    virtual boolean_t TransportStop() { return Unsupported(); }
    virtual boolean_t TransportPause() { return Unsupported(); }
    virtual boolean_t TransportContinue() { return Unsupported(); }
    virtual boolean_t TransportSlow() { return Unsupported(); }
    virtual boolean_t TransportSlowReverse() { return Unsupported(); }
    virtual boolean_t TransportScan() { return Unsupported(); }
    virtual boolean_t TransportScanReverse() { return Unsupported(); }
    virtual boolean_t TransportStep() { return Unsupported(); }
    virtual boolean_t TransportStepReverse() { return Unsupported(); }
    virtual boolean_t TransportFastForward() { return Unsupported(); }
    virtual boolean_t TransportRewind() { return Unsupported(); }

    // The same, taking effect at a time code.
    virtual boolean_t TransportStart(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportStop(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportPause(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportContinue(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportSlow(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportSlowReverse(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportScan(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportScanReverse(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportStep(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportStepReverse(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportFastForward(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportRewind(const KSCTimecode&) { return Unsupported(); }
    virtual boolean_t TransportCue(const KSCTimecode&) { return Unsupported(); }

    virtual boolean_t CanTransportStart() { return FALSE; }
    virtual boolean_t CanTransportStop() { return FALSE; }
    virtual boolean_t CanTransportPause() { return FALSE; }
    virtual boolean_t CanTransportContinue() { return FALSE; }
    virtual boolean_t CanTransportSlow() { return FALSE; }
    virtual boolean_t CanTransportSlowReverse() { return FALSE; }
    virtual boolean_t CanTransportScan() { return FALSE; }
    virtual boolean_t CanTransportScanReverse() { return FALSE; }
    virtual boolean_t CanTransportStep() { return FALSE; }
    virtual boolean_t CanTransportStepReverse() { return FALSE; }
    virtual boolean_t CanTransportFastForward() { return FALSE; }
    virtual boolean_t CanTransportRewind() { return FALSE; }
    virtual boolean_t CanTransportCue() { return FALSE; }

    virtual boolean_t CanSetCurrentTimecode() const { return FALSE; }
    virtual boolean_t SetCurrentTimeCode(const KSCTimecode&) { return Unsupported(); }
    virtual KSCTimecode GetCurrentTimeCode();

    // A turn to do pending work.
    virtual boolean_t TransportIdle() { return TRUE; }

    tkeTransportState GetTransportState() const { return m_eTransportState; }

    // Announces only a real change. Always TRUE.
    boolean_t SetTransportState(tkeTransportState state);

private:
    static boolean_t Unsupported();

    tkeTransportState m_eTransportState = keTransportStateIdle;
};

// A processor under transport control, for applications to derive from.
class KSCTransportControllableProcessor : public KSCProcessor, public KSCTransportControllable {
public:
    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // One `Process` while started with more to do.
    boolean_t TransportIdle() override;
};
