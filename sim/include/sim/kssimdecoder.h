// A simulated MPEG-2 decoder board.
#pragma once

#include <initializer_list>
#include <optional>

#include "sim/kssimboard.h"
#include "sim/kssimdecboard.h"
#include "sim/kssimplayer.h"

// It has the board's registers, memories and messages, and in place of a picture it gives a capture
// of the bytes that it has played. A host that breaks the protocol earns a violation.
//
// It has no thread. Commands are carried out as they are posted, and playing catches up with
// `KSCHostClock` at each access. Each look at its status also counts as `gknPollTime`, so that a
// host which polls without sleeping sees it move on simulated time too. Any thread may call it.
//
// The microcode may look at its command ring at any moment, so whatever the write index covers
// must be complete. Each signal to the host (the acknowledgement too) sets an interrupt latch that
// only a read of the signal byte followed by a read of SRB clears; the board must not need to
// signal again while the host has taken what the last signal announced and left the latch set.
class KSCSimDecoder : public KSCSimBoard {
public:
    using Bytes = KSCSimPlayer::Bytes;
    using teStream = KSCSimPlayer::teStream;
    using enum KSCSimPlayer::teStream;

    static constexpr std::chrono::microseconds gknPollTime{100};

    // How long the microcode takes from the processor's start to its acknowledgement: a fair part
    // of the second that a host should allow it, and far more than any single poll.
    static constexpr std::chrono::milliseconds gknStartUpTime{250};

    // The microcode copies a table's chunk out of the FIFO at once, and then writes it into the
    // video chip's memory at this rate, while it goes on with other commands. It answers a table's
    // first chunk only when the chunk is in place, and leaves the next chunk in the FIFO until
    // then. So the FIFO looks empty well before the answer, and a host learns that a table is taken
    // only from that. A whole FIFO takes a quarter of a second: a quarter of what a host allows a
    // chunk to drain and an eighth of its wait for an answer, yet many scheduler ticks, so that a
    // host which waits for the answer only a tick or two fails.
    static constexpr uint32_t gknTableBytesPerSecond = 65536;

    // It reports the prefill complete when it holds this much.
    static constexpr uint32_t gknPrefillLevel = simdec::gknStreamBufferSize / 2;

    enum teFault : uint32_t {
        keFaultNone,
        keFaultNoAcknowledgement,  // the microcode never starts
        keFaultNoHeartbeat,        // it acknowledges, and then does nothing
        keFaultStuckFIFO,          // nothing leaves the FIFO
        keFaultBadSRAMWord,        // one word near the start reads back wrong
    };

    struct trMessage {
        uint32_t id;
        std::optional<uint32_t> value = {};

        bool operator==(const trMessage&) const = default;
    };

    // What the host has loaded. The tables are padded to whole words.
    struct trMemories {
        std::vector<uint32_t> sram;  // up to the last word written
        Bytes startupRAM;            // the dual-port RAM as the last boot found it
        Bytes instructionTable;
        Bytes dramTable;
    };

    // Writes the microcode and the four video tables into a directory that exists. They are
    // arbitrary bytes, of no use to a real board.
    static boolean_t WriteDataFiles(const std::string& directory);

    explicit KSCSimDecoder(uint32_t slot = 1, uint32_t product = simdec::gknProductAnalog,
                           uint32_t revision = 0);

    // 2 MB a second at first. To the driver, a board that needs half a minute for one FIFO of data
    // is stuck; hold it still by pausing instead.
    void SetByteRate(uint32_t bytesPerSecond);

    void SetFault(teFault fault);

    // Puts any bytes into the reply ring, as faulty microcode might.
    void InjectReply(const Bytes& bytes);

    // What has been played, over all runs. It holds the host's padding unless the data's length was
    // announced, as that of audio and of separate inputs is. Without a stream: all, one by one.
    Bytes GetCapture(teStream stream) const;
    Bytes GetCapture() const;
    void ClearCapture();

    // Hands what is played to `sink` as it is played, in place of keeping it for `GetCapture`; an
    // empty one keeps it again. The sink runs under the board's lock, on whichever thread has just
    // touched the board, and must not call the board.
    void SetCaptureSink(KSCSimPlayer::Sink sink);

    // The commands that the running microcode has received.
    std::vector<trMessage> GetMessages() const;
    void ClearMessages();

    trMemories GetMemories() const;
    uint32_t GetBootCount() const;
    bool IsSerialOutputPAL() const;

protected:
    uint32_t ReadRegister(uint32_t offset, teWidth width) override;
    void WriteRegister(uint32_t offset, teWidth width, uint32_t value) override;
    void WriteRegisterBlock(uint32_t offset, teWidth width, const void* items,
                            uint32_t count) override;

private:
    // One stream, from the command that begins it to the stop.
    struct trRun {
        bool prefilling = false;
        bool transportBegun = false;
        bool pictureLimitJoinsNext = false;
        bool ended = false;
        uint32_t endsToAnswer = 0;
        uint32_t announced = 0;  // of the FIFO's bytes
        teStream stream = keCaptureMultiplexed;
    };

    // What the microcode knows, and loses when it stops.
    struct trMicrocode {
        std::chrono::microseconds startsAt{};  // when it acknowledges
        bool started = false;
        std::optional<simdec::teStreamType> type;
        bool named = false;  // the host has told it the board's identifier
        bool hasSamplingRate = false;
        std::optional<std::chrono::microseconds> standardChosen;  // when the host last chose one
        uint32_t genlockDelay = 0;
        uint32_t nextDRAMChunk = simdec::keMsgDRAMTable;
        std::optional<std::chrono::microseconds> tableWritten;  // while a chunk is written
        std::optional<simdec::teMessage> tableAnswer;           // when it has been
        std::optional<std::pair<uint8_t, uint32_t>> nextChunk;  // and then, its command
        std::optional<trRun> run;
    };

    // kssimdecoder.cpp: the hardware
    uint16_t ReadSRA();
    void WriteSRA(uint16_t value);
    void WriteSRB(uint16_t value);
    uint32_t ReadSRAM();
    void WriteSRAM(uint32_t value);
    uint8_t ReadDPRAM();
    void WriteDPRAM(uint8_t value);
    void WriteFIFO(std::span<const uint32_t> words);
    bool CheckAddress(uint32_t size, uint32_t alignment);
    void Boot();
    void StopMicrocode();
    void StartUp();
    bool IsAlive() const {
        return m_microcode && m_microcode->started && m_eFault != keFaultNoHeartbeat;
    }
    trRun* Run() { return IsAlive() && m_microcode->run ? &*m_microcode->run : nullptr; }
    void Expect(bool condition, const char* complaint);
    void Signal();
    void HostMovesOn();

    // kssimdecodercmd.cpp: the microcode
    void ReadCommands();
    void Execute(uint8_t id, uint32_t value);
    void ExecuteTransport(uint8_t id, uint32_t value);
    void TakeTable(uint8_t id, uint32_t words, std::chrono::microseconds at);
    bool IsWritingTable() const { return m_microcode && m_microcode->tableWritten.has_value(); }
    void FinishTable();
    void BeginRun(bool prefill);
    void Announce(uint8_t id, uint32_t count);
    void DataWritten();
    void Advance(std::chrono::microseconds extra);
    void DrainFIFO();
    bool NeedsAnnouncement() const;
    simdec::teRunState GetRunState();
    void Reply(simdec::teMessage id, std::initializer_list<uint32_t> words = {});
    void PutReplyBytes(const Bytes& bytes);

    const uint32_t m_uID;
    const bool m_bHasSerialOutput;
    teFault m_eFault = keFaultNone;

    uint32_t m_uAddress = 0;
    uint16_t m_uControl = simdec::keSRAControlReset;
    uint16_t m_uSRB = 0;
    std::array<uint8_t, simdec::gknPortSize> m_dpram{};
    Bytes m_fifo;
    uint32_t m_uReceived = 0;    // since the FIFO was last empty
    bool m_bSignalOwed = false;  // the host has read replies and not yet cleared their signal

    // The interrupt line to the host.
    struct trInterrupt {
        bool asserted = false;
        bool taken = false;       // the host has read what it announced
        bool movedOn = false;     // and has written to the board since
        bool signalRead = false;  // the first of the two reads that clear it
    } m_interrupt;
    trMemories m_memories;

    std::optional<trMicrocode> m_microcode;  // while it runs
    uint32_t m_uBoots = 0;
    std::chrono::microseconds m_lastAccess{};
    KSCSimPlayer m_player;
    std::vector<trMessage> m_messages;
};
