// The video side of an encoder board: its chips, the model that runs on them, and its FIFO.
#pragma once

#include <memory>

#include "common/ksdoz.h"
#include "common/ksstrencdev.h"

// Built in two steps: the constructor, then `I_KSCMPEGVideoEncoderDevice`. The rest of the bring-up
// is in `KSCMPEGVideoEncoderBringUp`.
class KSCMPEGVideoEncoderDevice : public KSCMPEGStreamEncoderDevice {
public:
    // The board's way to its chips and to the FIFO that they fill. Sizes are in bytes.
    class CVideoDeviceInterface : public KSCDeviceRO4000::CInterface {
    public:
        // What can be read now; with `end`, also the bytes that do not make up a whole word.
        virtual uint32_t EncodeFIFOFullness(boolean_t end) = 0;

        virtual uint32_t FIFOSizeGet() = 0;

        // In stream order, and no more than the fullness.
        virtual void EncodeFIFORead(void* data, uint32_t count) = 0;

        virtual void FIFOReset() = 0;
    };

    // It never reports an end: the collector finds that in the bytes.
    class CEncodeFIFO : public KSCMPEGStreamEncoderFIFO {
    public:
        // The size is 0 until the first `Reset`.
        explicit CEncodeFIFO(CVideoDeviceInterface* board) : m_pBoard(board) {}

        void Reset() override;
        uint32_t Size() override { return m_uSize; }
        uint32_t Fullness() override { return m_pBoard->EncodeFIFOFullness(IsFlushing()); }
        boolean_t Read(void* data, uint32_t count) override;
        int ReadPartial(void* data, uint32_t count) override;

    private:
        CVideoDeviceInterface* m_pBoard;
        uint32_t m_uSize = 0;
    };

    // Borrows the board and the stream, which may be null. `deviceIDs` has `chipCount` entries, and
    // `chunk` is the most bytes that the collector moves at a time.
    KSCMPEGVideoEncoderDevice(CVideoDeviceInterface* board, uint32_t chipCount,
                              const uint32_t* deviceIDs, KSCMPEGStream* stream, uint32_t chunk);
    ~KSCMPEGVideoEncoderDevice() override;

    // Resets the chips and replaces the model by one that suits the settings, without giving it
    // the settings. When none does, the error is `keErrorNoMemory`, whatever the reason.
    boolean_t I_KSCMPEGVideoEncoderDevice(const KSCMPEGStreamVideoSettings& settings,
                                          boolean_t mpeg2);

    boolean_t Reset() override;

    // All borrowed, and null while there is none.
    KSCMPEGVideoEncoderDOZ* GetModel() const {
        return static_cast<KSCMPEGVideoEncoderDOZ*>(GetEncoder());
    }
    KSCDeviceRO4000::CArray* GetChips() const { return m_pChips.get(); }
    CEncodeFIFO* GetFIFO() const { return m_pFIFO.get(); }

protected:
    boolean_t EvInitialize() override;

private:
    CVideoDeviceInterface* const m_pBoard;
    std::unique_ptr<KSCDeviceRO4000::CArray> m_pChips;
    std::unique_ptr<CEncodeFIFO> m_pFIFO;
    const uint32_t m_uChunk;
};
