/*
 * Finds a decoder board in the EISA slots, loads its microcode and tables, and supplies the open,
 * close and control entries of its driver. Initializing reads the product and revision, which
 * later pick the table files, then sends the microcode if the processor does not answer, and last
 * the tables for the video's color standard. Each start compares the stream's standard with the
 * tables last loaded and loads them again when they differ. Files reach the board as 32-bit words
 * through SendBuffer.
 */
#include "mpeg2dec/ksm2dec.h"

#include <bit>

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksfile.h"
#include "common/ksintbuffer.h"
#include "mpeg2dec/ksdecfiles.h"
#include "mpeg2dec/ksdecprotocol.h"
#include "mpeg2dec/ksm2decdev.h"

namespace {

constexpr char gkszDriverLabel[] = "/dev/km2d2";
constexpr uint32_t gknCompressedID = 0x1712E;

constexpr uint32_t gknWordBits = 32;
constexpr uint32_t gknMicrocodeChunk = 32768;

// Later boards have tables of their own, marked in this character of the name.
constexpr uint32_t gknLaterTablesIndex = 3;
constexpr char gkcLaterTablesMark = '3';
constexpr uint32_t gknFirstLaterAnalog = 5;
constexpr uint32_t gknFirstLaterSerial = 2;

// For M2D, revision 4 keeps the ordinary tables and 5 takes the later ones; for M2DSDI the change
// comes at 2. Other products keep the ordinary tables.
bool NeedsLaterTables(KSCProduct::tkeType product, uint32_t revision) {
    return (product == KSCProduct::keTypeM2D && revision >= gknFirstLaterAnalog) ||
           (product == KSCProduct::keTypeM2DSDI && revision >= gknFirstLaterSerial);
}

}  // namespace

// ---- The driver's entries ----

uintptr_t km2dDeviceOpen() {
    // The handle takes over ownership only once Init has succeeded. Otherwise the device is freed
    // on return and the caller gets 0.
    auto device = kclNew<KSCMPEG2DecoderDevice>();
    return device && device->Init() ? kclMessageValue(device.release()) : 0;
}

// Ends the ownership that km2dDeviceOpen gave to the handle, so a handle may be closed once and
// not used afterwards.
boolean_t km2dDeviceClose(uintptr_t handle) {
    delete kclMessageAddress<KSCMPEG2DecoderDevice>(handle);
    return TRUE;
}

int32_t km2dDeviceIOCtl(uintptr_t handle, int code, _trKCLMessage* message) {
    auto* device = kclMessageAddress<KSCMPEG2DecoderDevice>(handle);
    return device ? device->IOCtl(static_cast<KSCDevice::teIOCtl>(code), message) : 0;
}

// ---- Finding the board ----

KSCMPEG2Decoder::KSCMPEG2Decoder() {
    DriverLink();
    // The loop does not stop at a match: EISASlot is called for each decoder found.
    for (teSlot slot = gknSlotFirst; slot <= gknSlotLast; ++slot) {
        KSCDeviceEISA device(slot);
        CConfig board(device);
        // A slot that gives no identifier holds no board, and the search goes on.
        if (board.Probe() && board.IsOwnBoard() && KSCProduct::IsDecoder(board.GetProduct()))
            EISASlot(slot);
    }
}

// The configuration is given, so no slots are searched.
KSCMPEG2Decoder::KSCMPEG2Decoder(const KSCDeviceConfig& config) : KSCMPEGDecoder(config) {
    DriverLink();
}

KSCMPEG2Decoder::~KSCMPEG2Decoder() {
    Close();
}

boolean_t KSCMPEG2Decoder::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGDecoder>(*this, id);
}

teKSClassID KSCMPEG2Decoder::GetClassID() const {
    return keClassMPEG2Decoder;
}

void KSCMPEG2Decoder::DriverLink() {
    SetEntries({.open = km2dDeviceOpen, .close = km2dDeviceClose, .ioctl = km2dDeviceIOCtl});
    SetOwnerFlags({.first = TRUE, .second = FALSE});
    KSCDeviceDriverMapper::DriverPath(gkszDriverLabel);
    AugmentOpenMode(keOpenWrite);
}

// If the probe fails the driver is closed again, and the answer is then that of the close.
boolean_t KSCMPEG2Decoder::EISASlot(teSlot slot) {
    KSCDeviceEISA::EISASlot(slot);
    return DoProbe(gknCompressedID) || KSCDeviceEISA::DriverClose();
}

// ---- Initializing and starting ----

boolean_t KSCMPEG2Decoder::EvInitializeBegin() {
    CConfig board(*this);
    // Without its identifier the board's tables and outputs would be chosen for no product.
    if (!board.Probe())
        return kclFail(keErrorNoBoard, gkszDecoderNotDetected);
    m_eProduct = board.GetProduct();
    m_uRevision = board.GetRevision();
    return Control(keDecoderPort, GetISAPort());
}

// A processor that already answers keeps its microcode, and the video output is not set up again
// either.
boolean_t KSCMPEG2Decoder::EvInitializeBegun() {
    if (Query(keDecoderProcessor))
        return TRUE;
    char path[gknPathSize];
    return kclFileLocate(path, kclPathDataGet(), gkszDecoderMicrocode) &&
           MicrocodeInitialize(path, gknMicrocodeChunk) &&
           (!HasVideoInput() || VideoOutputInitialize());
}

boolean_t KSCMPEG2Decoder::EvInitializeEnd() {
    // Cleared before anything is sent, so if loading fails halfway, the next start with a PAL or
    // NTSC picture loads the tables again.
    m_eLoadedTables = keDecoderStandardNone;
    if (!Control(keDecoderLowLatency, GetBufferFullnessBeforePlaying() == 0))
        return FALSE;
    // With no stream there is no standard to go by. The tables stay marked as not loaded, and
    // EvStart loads them when a picture calls for it.
    if (!GetStreamIn())
        return TRUE;

    // Stays in force for a stream without video, which therefore gets the NTSC tables.
    teDecoderColorStandard standard = keDecoderStandardNTSC;
    if (HasVideoInput() &&
        !(GetVideoColorStandard(&standard) && Control(keDecoderColorStandard, standard)))
        return FALSE;

    const bool pal = standard == keDecoderStandardPAL;
    const trDecoderTables& tables = pal ? gkDecoderTablesPAL : gkDecoderTablesNTSC;
    if (!LoadTable(keDecoderLoadInstructions, tables.instructions, gknInstructionTableLimit) ||
        !LoadTable(keDecoderLoadDRAM, tables.dram, gknDRAMTableLimit))
        return FALSE;
    m_eLoadedTables = pal ? keDecoderStandardPAL : keDecoderStandardNTSC;
    return TRUE;
}

boolean_t KSCMPEG2Decoder::EvStart() {
    teDecoderColorStandard standard = keDecoderStandardNone;
    if (!DetectAttachedStreams() || (HasVideoInput() && !GetVideoColorStandard(&standard)))
        return FALSE;

    // Without video the standard stays at none and nothing is reloaded. A PAL stream after NTSC
    // tables goes through EvInitializeEnd again.
    const bool hasTables = standard == keDecoderStandardPAL || standard == keDecoderStandardNTSC;
    if (hasTables && standard != m_eLoadedTables && !EvInitializeEnd())
        return FALSE;
    if (!KSCMPEGDecoder::EvStart())
        return FALSE;

    // After elementary audio the board is given its tables afresh.
    if (GetAudioStream())
        m_eLoadedTables = keDecoderStandardNone;
    return TRUE;
}

bool KSCMPEG2Decoder::HasVideoInput() {
    return GetStreamIn() && (GetVideoStream() || GetStreamIn()->HasVideo());
}

// ---- Loading files ----

// The whole file, as words in the host's order from board address 0.
boolean_t KSCMPEG2Decoder::SendWords(teDecoderCode id, KSCFileBinary& file, uint32_t chunk) {
    // The chunk is in bytes: 32768 make a buffer of 8192 words. A chunk under one word also gives
    // an empty buffer, so the error below tells that case from a lack of memory.
    KSCIntBuffer words(chunk / gknDecoderWordSize, gknWordBits);
    if (words.Size() == 0)
        return kclFail(chunk < gknDecoderWordSize ? keErrorBadArgument : keErrorNoMemory);
    if (!file.Rewind())
        return FALSE;

    for (uint32_t address = 0;;) {
        // The file's words are little-endian, so a host of the other order has the buffer convert
        // them.
        if (std::endian::native != std::endian::little)
            words.EndianForeign();
        if (!words.GetFrom(&file))
            return FALSE;
        const uint32_t count = words.GetFullness() / gknDecoderWordSize;
        if (count == 0)
            return TRUE;
        words.Address(address);
        if (!SendBuffer(id, words))
            return FALSE;
        // Board addresses count words, so a full chunk of 32768 bytes moves the address on by
        // 8192.
        address += count;
    }
}

// The file goes through twice, once to load the SRAM and once to verify it; SendWords rewinds it
// for each pass. Its tail, past the last whole block of DPRAM size, is then sent to the DPRAM.
boolean_t KSCMPEG2Decoder::MicrocodeInitialize(const char* path, uint32_t chunk) {
    KSCFileBinary file(path);
    if (!file.OpenFor(KSCFile::keAccessRead) || !SendWords(keDecoderLoadSRAM, file, chunk) ||
        !SendWords(keDecoderVerifySRAM, file, chunk))
        return FALSE;

    uint8_t bytes[gknDecoderDPRAMSize] = {};
    KSCBuffer block(bytes, sizeof bytes, FALSE);
    if (!file.Seek(KSCUINT64(file.Size() - file.Size() % sizeof bytes)) || !file.Read(&block) ||
        !file.EvClose())
        return FALSE;
    // The tail may be shorter than the block. The array was zeroed, and raising the fill to its
    // full size sends those zeros along.
    block.Full(sizeof bytes);
    return SendBuffer(keDecoderLoadDPRAM, block);
}

boolean_t KSCMPEG2Decoder::Load(teDecoderCode id, const char* path, uint32_t size) {
    KSCFileBinary file(path);
    if (!file.OpenFor(KSCFile::keAccessRead))
        return FALSE;
    KSCIntBuffer table(size / gknDecoderWordSize, gknWordBits);
    if (table.Size() == 0 && size >= gknDecoderWordSize)
        return kclFail(keErrorNoMemory);
    // A file that fills the table is refused, because it could not be told from one cut off at the
    // limit.
    return table.GetFrom(&file) && table.GetFullness() < table.Size() && file.EvClose() &&
           SendBuffer(id, table);
}

// The name is copied because one character may change: for later boards the fourth becomes the
// mark, as abcdef would become abc3ef.
boolean_t KSCMPEG2Decoder::LoadTable(teDecoderCode id, const char* name, uint32_t size) {
    char boardName[gknPathSize];
    kclFormat(boardName, sizeof boardName, "%s", name);
    if (NeedsLaterTables(m_eProduct, m_uRevision))
        boardName[gknLaterTablesIndex] = gkcLaterTablesMark;

    char path[gknPathSize];
    return kclFileLocate(path, kclPathDataGet(), boardName) && Load(id, path, size);
}
