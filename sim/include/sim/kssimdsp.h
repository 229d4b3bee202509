// The simulated audio DSP of an encoder board, with its FIFOs, its program and that program's
// files.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ksmpgaudiohdr.h"
#include "sim/kssimencregs.h"

// It has no input: it makes valid Layer II frames of silence, whose headers follow the host's
// commands and whose last ancillary bytes are a `trMark`. The program boots only from an intact
// image. It then takes commands as they arrive and applies them from the next frame on, and it
// encodes only while time is advanced. One thread at a time.
class KSCSimDSP {
public:
    static constexpr uint32_t gknRAMWords = 0x48000;
    static constexpr uint32_t gknFIFOSize = 4096;
    static constexpr uint32_t gknImageWordsDefault = 0x2800;

    // What was in force when a frame began.
    struct trMark {
        uint32_t frame = 0;  // counted from 0 since the program booted
        uint32_t gain = 0;   // the operand of the gain command
        bool muteLeft = false;
        bool muteRight = false;
    };

    // None unless these bytes end with one.
    static std::optional<trMark> ReadMark(std::span<const uint8_t> frame);

    // Writes "audiomap.dat" and "audio.dat", with an image of that many words.
    static boolean_t WriteDataFiles(const std::string& directory,
                                    uint32_t imageWords = gknImageWordsDefault);

    // Hears of each breach of the protocol by the host.
    using ViolationSink = std::function<void(std::string)>;

    explicit KSCSimDSP(ViolationSink violation);

    // When the host falls so far behind that the program cannot hold its frames back any longer,
    // the encode FIFO becomes full and data is lost.
    void Advance(std::chrono::microseconds duration);

    // The switches of the board's input, which the program does not control.
    void SetMute(bool left, bool right);

    uint32_t ControlGet() const { return m_uControl; }
    void ControlSet(uint32_t value);

    // A DSP that was running lets go of its RAM only a while after it is told to stop, and the
    // host must not touch the RAM before then.
    static constexpr std::chrono::microseconds gknHoldTime{2000};
    bool IsHoldAcknowledged() const;

    uint32_t FIFOSizeGet() const { return gknFIFOSize; }
    bool IsEncodeFIFOEmpty() const { return m_encoded.empty(); }
    bool IsEncodeFIFOHalf() const { return m_encoded.size() >= gknFIFOSize / 2; }
    bool IsEncodeFIFOFull() const { return m_encoded.size() >= gknFIFOSize; }
    bool IsMessageFIFOEmpty() const { return m_messages.empty(); }
    bool IsMessageFIFOHalf() const { return m_messages.size() >= gknFIFOSize / 2; }
    bool IsMessageFIFOFull() const { return m_messages.size() >= gknFIFOSize; }
    void EncodeFIFORead(uint8_t* data, uint32_t words);
    void MessageFIFOWrite(uint8_t byte);
    void FIFOReset();

    // In 32-bit words.
    uint32_t RAMSizeGet() const { return gknRAMWords; }
    void RAMRead(uint32_t address, uint32_t* words, uint32_t count);
    void RAMWrite(uint32_t address, const uint32_t* words, uint32_t count);
    uint32_t RAMValueGet(uint32_t address);
    void RAMValueSet(uint32_t address, uint32_t value) { RAMWrite(address, &value, 1); }

private:
    enum teTransport : int32_t { keIdle, keEncoding, kePaused, keEnding, keEnded };

    struct trFormat {
        teAudioFrequency frequency = keAudioFrequencyReserved;
        teAudioMode mode = keAudioModeStereo;
        uint32_t bitRateIndex = 0;
        bool packets = false;
    };

    struct trProgram {
        teTransport transport = keIdle;
        trFormat format;
        uint32_t gain = 0;
        std::vector<uint8_t> command;  // begun, and waiting for its operands

        uint32_t frames = 0;         // begun so far
        std::vector<uint8_t> frame;  // whose samples are coming in; empty between frames
        uint64_t sampleMillionths = 0;
        uint32_t paddingRest = 0;

        std::vector<uint8_t> leftover;  // of the stream, less than a word
        std::deque<uint8_t> backlog;    // whole words that wait for room in the FIFO
    };

    bool IsProgramRunning() const { return m_program && m_uControl == simenc::keControlRun; }
    bool CheckRAMAccess(uint32_t address, uint32_t count);
    void Boot();
    void TakeMessages();
    // Applies a command from the host, once its operand is in: changes the format, gain or
    // transport state that it names.
    void ApplyCommand(uint8_t command, uint8_t operand);
    void StartEncoding();
    void Encode(std::chrono::microseconds duration);
    void BeginFrame();
    void FinishFrame();
    void FeedFIFO();
    void PublishLeftover();

    const ViolationSink m_violation;
    std::vector<uint32_t> m_ram;
    std::deque<uint8_t> m_messages;
    std::deque<uint8_t> m_encoded;
    uint32_t m_uControl = simenc::keControlReset;
    std::chrono::microseconds m_heldFrom{0};  // on the host's clock
    bool m_bAwaitsBoot = true;
    bool m_bMuteLeft = false;
    bool m_bMuteRight = false;
    std::optional<trProgram> m_program;
};
