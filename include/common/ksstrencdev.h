// A stream encoder and its collector, driven as one.
#pragma once

#include <memory>

#include "common/kscollector.h"
#include "common/ksstrenc.h"

// Owns both, which a derived device creates, and passes transport commands and the life cycle on to
// whichever of them exists. The collector lives from `Initialize` to `Close`. The encoder is not
// initialized here: the board does that, at the right point of its bring-up.
class KSCMPEGStreamEncoderDevice : public KSCTransportControllable, public KSCProcessor {
public:
    // Borrows the stream, which may be null.
    explicit KSCMPEGStreamEncoderDevice(KSCMPEGStream* stream) : m_pStream(stream) {}
    KSCMPEGStreamEncoderDevice(const KSCMPEGStreamEncoderDevice&) = delete;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    KSCMPEGStreamEncoder* GetEncoder() const { return m_pEncoder.get(); }
    KSCMPEGStreamEncoderCollector* GetCollector() const { return m_pCollector.get(); }

    KSCMPEGStream* GetStream() const { return m_pStream; }
    void SetStream(KSCMPEGStream* stream);

    // Resets the hardware that the encoder runs on, where the device itself can.
    virtual boolean_t Reset() { return TRUE; }

    boolean_t TransportStart() override;
    boolean_t TransportPause() override;
    boolean_t TransportContinue() override;

    // Once the encoder has accepted the command, the collector begins its postroll.
    boolean_t TransportStop() override;

    // Timing is the board's business. These record no error.
    boolean_t TransportStart(const KSCTimecode&) override { return FALSE; }
    boolean_t TransportStop(const KSCTimecode&) override { return FALSE; }
    boolean_t TransportPause(const KSCTimecode&) override { return FALSE; }
    boolean_t TransportContinue(const KSCTimecode&) override { return FALSE; }

    boolean_t CanTransportStart() override { return TRUE; }
    boolean_t CanTransportStop() override { return TRUE; }
    boolean_t CanTransportPause() override { return TRUE; }
    boolean_t CanTransportContinue() override { return TRUE; }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    boolean_t EvStop() override;
    boolean_t EvClose() override;

    // Each deletes the earlier one. A derived device that owns what they point at passes null to
    // both in its destructor.
    void SetEncoder(std::unique_ptr<KSCMPEGStreamEncoder> encoder) {
        m_pEncoder = std::move(encoder);
    }
    void SetCollector(std::unique_ptr<KSCMPEGStreamEncoderCollector> collector) {
        m_pCollector = std::move(collector);
    }

private:
    std::unique_ptr<KSCMPEGStreamEncoder> m_pEncoder;
    std::unique_ptr<KSCMPEGStreamEncoderCollector> m_pCollector;
    KSCMPEGStream* m_pStream;
};
