// The board-side producer of one elementary stream, and the FIFO in which its bytes appear.
#pragma once

#include "common/ksfifo.h"
#include "common/ksmpgbitrate.h"
#include "common/ksmpgset.h"
#include "common/kspro.h"
#include "common/kstransportctl.h"

class KSCBuffer;
class KSCMemory;

// Runs the hardware or the program that encodes one stream. The board brings it up: it sets the
// map, writes the download image into the encoder's memory, and calls `Prepare`.
//
// This class, its FIFO, its collector and its device run on the thread that drives the board-side
// device, and take no locks.
class KSCMPEGStreamEncoder : public KSCProcessor, public KSCTransportControllable {
public:
    ~KSCMPEGStreamEncoder() override = 0;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    virtual KSCMPEGStreamSettings::tkeType GetType() const = 0;

    // Starts the downloaded program and gives it its parameters.
    [[nodiscard]] virtual boolean_t Prepare() = 0;

    [[nodiscard]] virtual boolean_t SetBitRate(const KSCMPEGBitRate& rate) = 0;
    virtual const KSCMPEGBitRate& GetBitRate() const = 0;

    // ---- The map: where the program keeps its variables ----

    // An index from `GetMapLength` on is ignored.
    virtual void SetMapEntry(uint32_t index, uint32_t value) = 0;
    virtual uint32_t GetMapLength() const = 0;

    // Both set the entries from 0 on. A buffer's whole area counts, as words of the host.
    void SetMap(const uint32_t* words, uint32_t count);
    void SetMap(const KSCBuffer& words);

    // ---- The files of the data directory ----

    // Both store a name without extension, and answer its number of characters.
    virtual uint32_t GetMapName(char* name, uint32_t size) = 0;
    virtual uint32_t GetDownloadImageName(char* name, uint32_t size) = 0;

    // The data id that the image file must carry.
    virtual uint32_t GetDownloadImageKey() = 0;

    // Where the image's blocks with this tag belong. Borrowed; null for an unknown tag.
    virtual KSCMemory* GetDownloadImageMemory(uint32_t tag) = 0;

    // Takes a block as an image file has it: big-endian words, with their address. The block is
    // empty afterwards, and an empty one is accepted. `keErrorBadImage` for an unknown tag, and for
    // words that do not fit the memory.
    [[nodiscard]] boolean_t WriteImageBlock(uint32_t tag, KSCBuffer& block);

    // ---- Transport ----

    boolean_t TransportStart() override = 0;
    boolean_t TransportStop() override = 0;
    boolean_t TransportPause() override = 0;
    boolean_t TransportContinue() override = 0;

    boolean_t TransportStart(const KSCTimecode& at) override = 0;
    boolean_t TransportStop(const KSCTimecode& at) override = 0;
    boolean_t TransportPause(const KSCTimecode& at) override = 0;
    boolean_t TransportContinue(const KSCTimecode& at) override = 0;

    boolean_t CanTransportStart() override { return TRUE; }
    boolean_t CanTransportStop() override { return TRUE; }
    boolean_t CanTransportPause() override { return TRUE; }
    boolean_t CanTransportContinue() override { return TRUE; }
};

// A board gives out its bytes in whole words until the flush flag asks for the last of them.
class KSCMPEGStreamEncoderFIFO : public KSCInputFIFO {
public:
    // Clears the flush flag.
    void Reset() override { m_bFlush = false; }

    boolean_t IsFull() override { return Fullness() >= Size(); }
    boolean_t IsHalf() override { return Fullness() >= Size() / 2; }
    boolean_t IsEmpty() override { return Fullness() == 0; }

    virtual void Flush(boolean_t flush) { m_bFlush = flush != FALSE; }
    boolean_t IsFlushing() const { return m_bFlush; }

private:
    bool m_bFlush = false;
};
