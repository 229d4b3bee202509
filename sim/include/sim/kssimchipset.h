// The simulated RO4000 chips of one board, their clock, and a host interface to them.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/kssimchip.h"

// Only the low four bits of a device id count. One thread at a time.
class KSCSimChipSet {
public:
    // Starts a program on that chip. Null declines, and the chip runs as if it knew no such
    // program.
    using ProgramFactory = std::function<std::unique_ptr<KSCSimChipProgram>(KSCSimChip&)>;

    // How long the two programs take that every set knows.
    static constexpr std::chrono::milliseconds gknClearTime{300};
    static constexpr std::chrono::milliseconds gknCopyTime{1200};

    KSCSimChipSet();
    KSCSimChipSet(const KSCSimChipSet&) = delete;
    KSCSimChipSet& operator=(const KSCSimChipSet&) = delete;

    // A new chip, in place of any with that id.
    KSCSimChip& Fit(uint32_t deviceID, KSCSimChipModel model = {});

    // Null where none is fitted.
    KSCSimChip* Find(uint32_t deviceID) const {
        return m_chips[deviceID & simro4000::gknDeviceIDMask].get();
    }

    // As the chip's own; false also where none is fitted.
    bool Read(uint32_t deviceID, uint32_t address, std::span<uint32_t> words);
    bool Write(uint32_t deviceID, uint32_t address, std::span<const uint32_t> words);

    // The set's own time, which starts at 0 and passes only here. The clock moves first, and then
    // the running chips get their time in the order of their ids.
    void Advance(std::chrono::microseconds duration);
    std::chrono::microseconds Now() const { return m_now; }

    // The DRAM copies that chips have made, each as the source's id and the copy's, in order.
    using Copies = std::vector<std::pair<uint32_t, uint32_t>>;
    const Copies& GetCopies() const { return m_copies; }
    void ClearCopies() { m_copies.clear(); }

    // Hears of a copy into a chip that takes none. Without a sink, it goes unheard.
    void SetViolationSink(std::function<void(std::string)> sink) { m_violation = std::move(sink); }

    // A chip without a program that is told to run, and whose IMem begins with the signature, gets
    // its program from `factory`.
    void AddProgram(std::span<const uint32_t> signature, ProgramFactory factory);

    // For the chips; null when no signature matches.
    std::unique_ptr<KSCSimChipProgram> StartProgram(KSCSimChip& chip) const;

    // For the copy program: whether `chip` may take a copy from `source`, which it records.
    bool Copy(const KSCSimChip& source, const KSCSimChip& chip);

private:
    struct trProgram {
        std::vector<uint32_t> signature;
        ProgramFactory factory;
    };

    std::vector<trProgram> m_programs;
    std::array<std::unique_ptr<KSCSimChip>, simro4000::gknDeviceIDMask + 1> m_chips;
    std::chrono::microseconds m_now{0};
    Copies m_copies;
    std::function<void(std::string)> m_violation;
};
