// The audio side of an encoder board, and what it needs of the board.
#pragma once

#include <memory>

#include "common/ksstrencdev.h"

class KSCMPEGAudioEncoder;
class KSCMPEGStreamAudio;

// Owns the DSP, its two FIFOs, the audio encoder and the collector. The board calls
// `I_KSCMPEGAudioEncoderDevice` after the constructor, and then drives it as a processor.
class KSCMPEGAudioEncoderDevice : public KSCMPEGStreamEncoderDevice {
public:
    class CAudioDeviceInterface;
    class CProcessor;    // ksauddsp.h
    class CMessageFIFO;  // ksaudfifo.h
    class CEncodeFIFO;   // ksaudfifo.h

    // Borrows both. The stream may be null.
    KSCMPEGAudioEncoderDevice(CAudioDeviceInterface* board, KSCMPEGStreamAudio* stream);
    ~KSCMPEGAudioEncoderDevice() override;

    // Calls `Reset` and creates whichever parts are missing; `keErrorNoMemory` when it cannot.
    boolean_t I_KSCMPEGAudioEncoderDevice();

    // Moves what the hardware FIFO has ready into the host's ring. Unlike everything else here, it
    // may also be called from a thread of the board's own.
    [[nodiscard]] boolean_t Prefetch();

    // On when new. A board that calls `Prefetch` often enough itself may turn it off.
    void SetPrefetchOnProcess(boolean_t on) { m_bPrefetchOnProcess = on != FALSE; }

    // Null until they have been created.
    KSCMPEGAudioEncoder* GetAudioEncoder() const;
    CProcessor* GetProcessor() const { return m_pProcessor.get(); }
    CMessageFIFO* GetMessageFIFO() const { return m_pMessageFIFO.get(); }
    CEncodeFIFO* GetEncodeFIFO() const { return m_pEncodeFIFO.get(); }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;

private:
    CAudioDeviceInterface* const m_pBoard;
    std::unique_ptr<CProcessor> m_pProcessor;
    std::unique_ptr<CEncodeFIFO> m_pEncodeFIFO;
    std::unique_ptr<CMessageFIFO> m_pMessageFIFO;
    bool m_bPrefetchOnProcess = true;
};

// The message FIFO carries command bytes to the DSP, and the encode FIFO brings the stream back. An
// address in the DSP's RAM counts 32-bit words.
class KSCMPEGAudioEncoderDevice::CAudioDeviceInterface {
public:
    enum teControl : uint32_t {
        keControlReset = 0x08,
        keControlHalt = 0x0B,
        keControlRun = 0x0F,
    };

    virtual ~CAudioDeviceInterface() = default;

    virtual uint32_t ControlGet() = 0;
    virtual void ControlSet(uint32_t value) = 0;

    // The DSP has let go of its RAM after a halt.
    virtual boolean_t IsAudioHoldAck() { return TRUE; }

    // The bytes that each of the two FIFOs holds. "Half" means at least half full.
    virtual uint32_t FIFOSizeGet() = 0;
    virtual boolean_t IsEncodeFIFOEmpty() = 0;
    virtual boolean_t IsEncodeFIFOHalf() = 0;
    virtual boolean_t IsEncodeFIFOFull() = 0;
    virtual boolean_t IsMessageFIFOEmpty() = 0;
    virtual boolean_t IsMessageFIFOHalf() = 0;
    virtual boolean_t IsMessageFIFOFull() = 0;

    // Takes `words` words of 16 bits, and stores their bytes in the order of the stream.
    virtual void EncodeFIFORead(uint8_t* data, uint32_t words) = 0;
    virtual void MessageFIFOWrite(uint8_t byte) = 0;

    // Empties both.
    virtual void FIFOReset() = 0;

    virtual uint32_t RAMSizeGet() = 0;
    virtual void RAMRead(uint32_t address, uint32_t* words, uint32_t count) = 0;
    virtual void RAMWrite(uint32_t address, const uint32_t* words, uint32_t count) = 0;

    virtual uint32_t RAMValueGet(uint32_t address) {
        uint32_t value = 0;
        RAMRead(address, &value, 1);
        return value;
    }
    virtual void RAMValueSet(uint32_t address, uint32_t value) { RAMWrite(address, &value, 1); }
};
