// Bringing an encoder's board up, a step at a time.
#pragma once

#include <memory>

#include "common/ksencoder.h"

class KSCFileBinaryData;

// Initializes the encoder, then does what the board asks: waits, or sends it a map or an image from
// the data directory. No step blocks. Closing it before the board is done closes the encoder and
// keeps the global error, and both can then be tried again.
//     keErrorWrongState       there is no encoder
//     keErrorHardwareTimeout  a wait lasts five seconds longer than the board announced
//     keErrorDevice           the board breaks the protocol, or fails without an error
class KSCMPEGEncoder::CInitializer : public KSCProcessorInitializer {
public:
    explicit CInitializer(KSCMPEGEncoder* encoder);
    explicit CInitializer(KSCMPEGEncoder& encoder) : CInitializer(&encoder) {}
    ~CInitializer() override;

    boolean_t IsMore() override { return m_bMore; }
    int GetProgress() override { return static_cast<int>(m_uProgress); }

    // Asks the board for its `teEncoderInitStep`; 0 when it does not tell.
    uint32_t GetStep() const;

protected:
    boolean_t EvInitialize() override;
    boolean_t EvProcess() override;
    boolean_t EvClose() override;

private:
    KSCMPEGEncoder* Encoder() const { return static_cast<KSCMPEGEncoder*>(GetTarget()); }

    [[nodiscard]] boolean_t TakeStep(uint32_t step);
    [[nodiscard]] boolean_t Wait();
    [[nodiscard]] boolean_t LoadMap();
    [[nodiscard]] boolean_t OpenImage();
    [[nodiscard]] boolean_t LoadImage();
    boolean_t EndImage();
    [[nodiscard]] boolean_t LocateFile(teEncoderCode nameCode, char* path) const;
    void Interpolate(uint64_t done, uint32_t total);

    std::unique_ptr<KSCFileBinaryData> m_pImage;
    uint32_t m_uImageSize = 0;
    KSCBuffer m_block;
    bool m_bMore = false;

    bool m_bWaiting = false;
    KSCTimer m_stepTimer;
    uint32_t m_uStepDuration = 0;  // milliseconds

    // The present step takes the progress from the base to the target.
    uint32_t m_uBase = 0;
    uint32_t m_uProgress = 0;
    uint32_t m_uTarget = 0;
};
