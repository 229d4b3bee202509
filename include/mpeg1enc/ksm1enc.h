// The encoder for the ISA MPEG-1 encoder board.
#pragma once

#include "common/ksencboard.h"
#include "common/ksvidinput.h"

// It starts at `gknPortDefault`, with its own video input connected. `ISAPort` chooses another port
// for the next `Initialize`.
class KSCMPEG1Encoder : public KSCMPEGBoardEncoder {
public:
    static constexpr tePort gknPortDefault = 0x300;

    // The board's analogue input. Its values reach the board by `LoadSettings`, and at every
    // initialisation while it is connected.
    class CVideoInput : public KSCVideoInput {
    public:
        enum tePort : int32_t { kePortComposite, kePortSVideo };

        enum teStandard : int32_t {
            keStandardNTSC,
            keStandardPAL,
            keStandardSECAM,
            keStandardMonochrome60Hz,
            keStandardMonochrome50Hz,
        };

        // A tape recorder's timing is less steady, and the input follows it faster.
        enum teDevice : int32_t { keDeviceTV, keDeviceVTR };

        // The encoder must outlive it.
        explicit CVideoInput(KSCMPEGEncoder& encoder) : m_encoder(encoder) {}

        // A value outside its list is `keErrorRange`.
        [[nodiscard]] boolean_t SetPort(tePort port);
        [[nodiscard]] boolean_t SetStandard(teStandard standard);
        [[nodiscard]] boolean_t SetDevice(teDevice device);
        [[nodiscard]] boolean_t SetFilm(boolean_t film);

        tePort GetPort() const { return m_ePort; }
        teStandard GetStandard() const { return m_eStandard; }
        teDevice GetDevice() const { return m_eDevice; }
        boolean_t IsFilm() const { return m_bFilm; }

        // Both are about the standard that is set.
        boolean_t Is50Hz() const;
        boolean_t IsBlackAndWhite() const;

        // Needs no board: the driver keeps the values until it has one.
        [[nodiscard]] boolean_t LoadSettings();
        boolean_t Prepare() override { return LoadSettings(); }

    private:
        KSCMPEGEncoder& m_encoder;
        tePort m_ePort = kePortComposite;
        teStandard m_eStandard = keStandardNTSC;
        teDevice m_eDevice = keDeviceTV;
        bool m_bFilm = false;
    };

    KSCMPEG1Encoder();
    ~KSCMPEG1Encoder() override;

    // FALSE for `keClassDeviceEISA`, although it has that base: the board has no identifier.
    boolean_t IsA(teKSClassID id) const override;
    tkeBusType GetBusType() const override { return keBusISA; }

    CVideoInput& GetVideoInput() { return m_videoInput; }
    const CVideoInput& GetVideoInput() const { return m_videoInput; }

private:
    CVideoInput m_videoInput{*this};
};
