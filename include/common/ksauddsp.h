// The audio DSP of an encoder board, and its RAM.
#pragma once

#include <memory>

#include "common/ksauddev.h"
#include "common/ksdevcpu.h"
#include "common/ksmemory.h"

class KSCDeviceTMS320C31 : public KSCDeviceCPU {
public:
    KSCDeviceTMS320C31() : KSCDeviceCPU("TMS320C31") {}
};

// A control value that does not read back is `keErrorDevice`.
class KSCMPEGAudioEncoderDevice::CProcessor : public KSCDeviceTMS320C31 {
public:
    // Positions and the size count words. Data is whole words of the host, aligned as such; bytes
    // beyond the last whole word are ignored.
    class CRAM : public KSCMemory {
    public:
        explicit CRAM(CAudioDeviceInterface* board)
            : m_pBoard(board), m_uSize(board->RAMSizeGet()) {}

        uint32_t Size() const override { return m_uSize; }

    protected:
        boolean_t EvRead(void* data, uint32_t count) override;
        boolean_t EvWrite(const void* data, uint32_t count) override;
        boolean_t EvVerify(const void* data, uint32_t count) override;

    private:
        CAudioDeviceInterface* const m_pBoard;
        const uint32_t m_uSize;
    };

    // Borrows the board.
    explicit CProcessor(CAudioDeviceInterface* board) : m_pBoard(board) {}

    // Creates the RAM, which is null before.
    boolean_t I_CProcessor();
    CRAM* GetRAM() const { return m_pRAM.get(); }

    boolean_t Run() override;

    // Waits up to a second for the DSP to let go of its RAM.
    boolean_t Halt() override;

    // Halts a running DSP first.
    boolean_t Reset() override;

    boolean_t IsRunning() override;

private:
    CAudioDeviceInterface* const m_pBoard;
    std::unique_ptr<CRAM> m_pRAM;
};
