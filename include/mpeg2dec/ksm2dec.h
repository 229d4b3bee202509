// The decoder for the EISA MPEG-2 decoder board.
#pragma once

#include "mpeg2dec/ksmpgdec.h"

// The driver inside the process. A handle is the address of a `KSCMPEG2DecoderDevice`, which
// opening makes (0 without memory) and closing deletes.
uintptr_t km2dDeviceOpen();
boolean_t km2dDeviceClose(uintptr_t handle);
int32_t km2dDeviceIOCtl(uintptr_t handle, int code, _trKCLMessage* message);

// `Initialize` brings the board up: it fails with `keErrorNoBoard` when the slot holds no decoder,
// loads the microcode unless that runs already, and loads the video tables for the input's colour
// standard. `Start` loads them again for an input of the other standard.
class KSCMPEG2Decoder : public KSCMPEGDecoder {
public:
    // Takes the last decoder board in slots 1 to 4, if there is one.
    KSCMPEG2Decoder();

    // Takes the configuration's port without looking for a board.
    explicit KSCMPEG2Decoder(const KSCDeviceConfig& config);

    ~KSCMPEG2Decoder() override;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // Chooses the board for the next `Initialize`, which is also when an empty slot shows.
    boolean_t EISASlot(teSlot slot);
    teSlot EISASlot() const { return KSCDeviceEISA::EISASlot(); }

    // Writes the file's little-endian words to the SRAM, `chunk` bytes at a time, and verifies
    // them; a difference fails without an error. The bytes after the file's last multiple of 1024
    // also go to the dual-port RAM.
    [[nodiscard]] boolean_t MicrocodeInitialize(const char* path, uint32_t chunk);

    // Sends the file as the table `id`. One of `size` bytes or more fails without an error.
    [[nodiscard]] boolean_t Load(teDecoderCode id, const char* path, uint32_t size);

    // The device sets its video output up when it is given the tables, so nothing is left to do.
    [[nodiscard]] boolean_t VideoOutputInitialize() { return TRUE; }

protected:
    boolean_t EvStart() override;
    boolean_t EvInitializeBegin() override;
    boolean_t EvInitializeBegun() override;
    boolean_t EvInitializeEnd() override;

private:
    void DriverLink();
    bool HasVideoInput();
    [[nodiscard]] boolean_t SendWords(teDecoderCode id, KSCFileBinary& file, uint32_t chunk);
    [[nodiscard]] boolean_t LoadTable(teDecoderCode id, const char* name, uint32_t size);

    teDecoderColorStandard m_eLoadedTables = keDecoderStandardNone;
    KSCProduct::tkeType m_eProduct{};
    uint32_t m_uRevision = 0;
};
