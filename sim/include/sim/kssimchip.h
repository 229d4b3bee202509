// A simulated RO4000 video chip. It keeps the host protocol strictly, but executes only the single
// instructions that the host uses; whole programs are recognised and imitated.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/kstypes.h"
#include "sim/kssimro4000.h"

class KSCSimChipSet;

// What a chip does in place of a program that it recognised (see `KSCSimChipSet::AddProgram`). It
// lives from that run until the CPU is reset, through any halts and rewrites of IMem in between,
// and leaves the PC alone.
class KSCSimChipProgram {
public:
    virtual ~KSCSimChipProgram() = default;

    // Time has passed while the chip ran.
    virtual void Advance(std::chrono::microseconds duration) = 0;

    // The host has just written, or read, these words of the chip's DRAM.
    virtual void DRAMWritten(size_t /*first*/, size_t /*count*/) {}
    virtual void DRAMRead(size_t /*first*/, size_t /*count*/) {}
};

struct KSCSimChipModel {
    simro4000::teRevision revision = simro4000::keRevisionB1;
    uint32_t pageSize = simro4000::gknSmallPageWords;
    bool takesCopies = true;  // of another chip's DRAM
};

// One thread at a time. An access takes no simulated time, and allocates only to start a program.
class KSCSimChip {
public:
    // What a read gives that is not acknowledged, and what the DRAM holds before it is written.
    static constexpr uint32_t gknFloatingBus = 0xFFFFFFFF;
    static constexpr uint32_t gknUnwrittenDRAM = 0xA5A5A5A5;

    // `KSCSimChipSet::Fit` makes the chips.
    KSCSimChip(KSCSimChipSet& set, uint32_t deviceID, KSCSimChipModel model);

    // ---- The host's side ----

    // One access each, of words at consecutive addresses; false when it is not acknowledged. Only
    // the DRAM takes more than one word at a time.
    bool Read(uint32_t address, std::span<uint32_t> words);
    bool Write(uint32_t address, std::span<const uint32_t> words);

    void Advance(std::chrono::microseconds duration);

    // ---- The inside, for programs and tests ----

    KSCSimChipSet& GetSet() const { return m_set; }
    uint32_t GetDeviceID() const { return m_uDeviceID; }  // 0 to 15
    const KSCSimChipModel& GetModel() const { return m_rModel; }

    std::span<uint32_t> DRAM() { return m_dram; }
    std::span<uint32_t> IMem() { return m_iMem; }
    uint64_t GetCPURegister(uint32_t index) const { return m_registers.at(index); }
    void SetSemaphore() { m_bSemaphore = true; }

    // The value last written to a host or WBus register.
    uint32_t GetRegister(uint32_t address) const { return m_bus.at(BusIndex(address)); }

    bool IsRunning() const { return m_eState == simro4000::keStateRun; }

    // Null unless one has started since the last reset.
    KSCSimChipProgram* GetProgram() const { return m_pProgram.get(); }

    uint64_t GetAccessCount() const { return m_uAccesses; }

    // ---- Faults ----

    // After that many more accesses the chip is deaf, until `ClearFaults`.
    void StopAcknowledging(uint64_t afterAccesses = 0) {
        m_rFaults.lastAcknowledged = m_uAccesses + afterAccesses;
    }

    // The CPU seems to run, but its program gets no time.
    void Stall() { m_rFaults.stalled = true; }

    // The masked bits of that one register read as in `value`.
    void StickBits(uint32_t address, uint32_t mask, uint32_t value) {
        m_rFaults.stuck = {address, mask, value & mask};
    }

    void ClearFaults() { m_rFaults = {}; }

private:
    struct trFaults {
        std::optional<uint64_t> lastAcknowledged;
        bool stalled = false;
        struct {
            uint32_t address = 0, mask = 0, value = 0;
        } stuck;
    };

    static size_t BusIndex(uint32_t address);
    uint32_t& Stored(uint32_t address) { return m_bus[BusIndex(address)]; }

    bool BeginAccess(uint32_t address, size_t count);
    template <class Transfer>
    void ForEachDRAMRun(uint32_t address, size_t count, Transfer transfer);
    uint32_t ReadRegister(uint32_t address);
    void WriteRegister(uint32_t address, uint32_t value);
    uint32_t ReadHostControl();
    void WriteHostControl(uint32_t value);
    void WritePC(uint32_t value);
    uint32_t ReadZMemEntry();
    uint32_t& VideoFIFOWord(uint32_t dataRegister);
    uint64_t WithUpperBits(uint32_t lower);

    void Execute(uint32_t instruction);
    void ExecuteRegisterMove(uint32_t instruction);
    void StartRunning();
    void RunToTrap();
    bool IsSeriesA() const { return m_rModel.revision == simro4000::keRevisionA2; }

    KSCSimChipSet& m_set;
    const uint32_t m_uDeviceID;
    const KSCSimChipModel m_rModel;
    trFaults m_rFaults;
    uint64_t m_uAccesses = 0;

    // The host interface.
    std::array<uint32_t, simro4000::gknGBusWords + simro4000::gknWBusWords> m_bus{};
    uint32_t m_uLatchedID = 0;
    uint32_t m_uUpperBitsRead = 0;
    uint64_t m_uBusyAccess = 0;  // the access that still sees the last PC load as busy
    bool m_bSemaphore = false;

    // The CPU. Its memories hold 36 bits a word.
    simro4000::teState m_eState = simro4000::keStateHalt;
    struct {
        uint32_t first = 0;
        uint32_t second = 0;
        bool select = false;  // the second stage is the current one
    } m_rPC;
    bool m_bPQMode = false;
    bool m_bCountingCycles = false;
    std::array<uint64_t, simro4000::gknCPURegisters> m_registers{};
    std::array<uint64_t, simro4000::gknPMemWords> m_p{};
    std::array<uint64_t, simro4000::gknQMemWords> m_q{};
    std::array<uint64_t, simro4000::gknSMemIndexMask + 1> m_sMem{};

    // The other memories, and the places of those that stream.
    std::vector<uint32_t> m_dram;
    std::array<uint32_t, simro4000::gknIMemWords> m_iMem{};
    std::array<uint32_t, simro4000::gknWMemWindowWords> m_wMem{};
    std::array<uint64_t, simro4000::gknZMemWords> m_zMem{};
    std::array<uint32_t, simro4000::gknVideoFIFOWords> m_vaFIFO{}, m_vbFIFO{};
    uint32_t m_uIMemPointer = 0;
    uint32_t m_uWMemPointer = 0;
    uint32_t m_uZMemPointer = 0;

    std::unique_ptr<KSCSimChipProgram> m_pProgram;
};
