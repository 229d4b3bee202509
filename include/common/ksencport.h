// The way to an encoder board's DSP, chips and FIFOs, through the registers of ksencregs.h.
#pragma once

#include "common/ksauddev.h"
#include "common/ksdeveisa.h"
#include "common/ksdozdev.h"
#include "common/ksencregs.h"

// An access takes two bus cycles, so one thread at a time uses a board. Nothing here records an
// error; without a board the FIFOs are full and no chip acknowledges.
class KSCMPEGEncoderPort : public KSCDeviceEISA {
public:
    explicit KSCMPEGEncoderPort(tkeBusType bus) : m_eBus(bus) {}

    tkeBusType GetBusType() const override { return m_eBus; }

    // Whether an encoder board answers. The registers of an EISA board of another kind are left
    // alone.
    boolean_t Probe() override;

    // Whether the board that `Probe` found is still there.
    bool HasSignature();

    uint32_t Read(encregs::teRegister reg);
    void Write(encregs::teRegister reg, uint32_t value);
    bool HasStatus(encregs::teStatus flag) { return (Read(encregs::keRegStatus) & flag) != 0; }

    KSCMPEGAudioEncoderDevice::CAudioDeviceInterface* Audio() { return &m_audio; }
    KSCMPEGVideoEncoderDevice::CVideoDeviceInterface* Video() { return &m_video; }

private:
    class CAudio final : public KSCMPEGAudioEncoderDevice::CAudioDeviceInterface {
    public:
        explicit CAudio(KSCMPEGEncoderPort& port) : m_port(port) {}

        uint32_t ControlGet() override;
        void ControlSet(uint32_t value) override;
        boolean_t IsAudioHoldAck() override;
        uint32_t FIFOSizeGet() override;
        boolean_t IsEncodeFIFOEmpty() override;
        boolean_t IsEncodeFIFOHalf() override;
        boolean_t IsEncodeFIFOFull() override;
        boolean_t IsMessageFIFOEmpty() override;
        boolean_t IsMessageFIFOHalf() override;
        boolean_t IsMessageFIFOFull() override;
        void EncodeFIFORead(uint8_t* data, uint32_t words) override;
        void MessageFIFOWrite(uint8_t byte) override;
        void FIFOReset() override;
        uint32_t RAMSizeGet() override;
        void RAMRead(uint32_t address, uint32_t* words, uint32_t count) override;
        void RAMWrite(uint32_t address, const uint32_t* words, uint32_t count) override;

    private:
        KSCMPEGEncoderPort& m_port;
    };

    class CVideo final : public KSCMPEGVideoEncoderDevice::CVideoDeviceInterface {
    public:
        explicit CVideo(KSCMPEGEncoderPort& port) : m_port(port) {}

        void BlockRead(KSCDeviceRO4000* chip, uint32_t address, uint32_t* words,
                       uint32_t count) override;
        void BlockWrite(KSCDeviceRO4000* chip, uint32_t address, const uint32_t* words,
                        uint32_t count) override;
        uint32_t WordRead(KSCDeviceRO4000* chip, uint32_t address) override;
        void WordWrite(KSCDeviceRO4000* chip, uint32_t address, uint32_t value) override;
        void ResetLineSet(boolean_t level) override;
        void MicrosecondsWait(uint32_t microseconds) override;
        uint32_t EncodeFIFOFullness(boolean_t end) override;
        uint32_t FIFOSizeGet() override;
        void EncodeFIFORead(void* data, uint32_t count) override;
        void FIFOReset() override;

    private:
        void CheckAcknowledge(KSCDeviceRO4000* chip);

        KSCMPEGEncoderPort& m_port;
    };

    void Select(uint32_t selection) { Outpdw(selection, encregs::kePortSelect); }
    void Select(encregs::teRegister reg) { Select(encregs::Select(encregs::keSpaceBoard, reg)); }

    const tkeBusType m_eBus;
    CAudio m_audio{*this};
    CVideo m_video{*this};
};
