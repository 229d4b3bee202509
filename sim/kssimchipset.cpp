/*
 * Holds the chips by device id, routes the host's accesses and the passing time to them, and gives
 * their IMem contents a behaviour. Each known program is a signature with a factory; when a chip
 * starts, the first matching signature supplies the object that acts in its place. The two
 * programs known from the start clear or copy the DRAM as timed jobs.
 */
#include "sim/kssimchipset.h"

#include <algorithm>
#include <utility>

#include "common/ksformat.h"
#include "sim/kssimro4000.h"

using namespace simro4000;
using std::chrono::microseconds;

namespace {

// Does its work once, when its time is up, and sets the semaphore if the work succeeded.
class KSCSimChipJob : public KSCSimChipProgram {
public:
    using Work = bool (*)(KSCSimChip&);

    KSCSimChipJob(KSCSimChip& chip, microseconds duration, Work work)
        : m_chip(chip), m_left(duration), m_pWork(work) {}

    void Advance(microseconds duration) override {
        m_left -= duration;
        // The work is cleared before it runs, so it happens once even if it fails. A failure
        // leaves the semaphore unset and is not tried again.
        if (m_pWork && m_left <= microseconds::zero() && std::exchange(m_pWork, nullptr)(m_chip))
            m_chip.SetSemaphore();
    }

private:
    KSCSimChip& m_chip;
    microseconds m_left;
    Work m_pWork;  // null once it is done
};

KSCSimChipSet::ProgramFactory Job(microseconds duration, KSCSimChipJob::Work work) {
    // Captured by value, since the factory outlives this call and makes a new job for each start.
    return [=](KSCSimChip& chip) { return std::make_unique<KSCSimChipJob>(chip, duration, work); };
}

bool ClearDRAM(KSCSimChip& chip) {
    std::fill(chip.DRAM().begin(), chip.DRAM().end(), 0);
    return true;
}

bool CopyDRAM(KSCSimChip& chip) {
    // Read when the copy time is up, not at the start; the source's DRAM is also taken as it is
    // then.
    const auto sourceID = static_cast<uint32_t>(chip.GetCPURegister(gknCopySourceRegister));
    KSCSimChip* source = chip.GetSet().Find(sourceID);
    if (!source)
        return false;
    // A chip that names itself succeeds without an entry in the list of copies.
    if (source == &chip)
        return true;
    // This only permits and records the copy; the words move below.
    if (!chip.GetSet().Copy(*source, chip))
        return false;
    std::copy(source->DRAM().begin(), source->DRAM().end(), chip.DRAM().begin());
    return true;
}

}  // namespace

KSCSimChipSet::KSCSimChipSet() {
    static constexpr auto clear = WithVectors(gkaClearCode);
    static constexpr auto copy = WithVectors(gkaCopyCode);
    AddProgram(clear, Job(gknClearTime, ClearDRAM));
    AddProgram(copy, Job(gknCopyTime, CopyDRAM));
}

KSCSimChip& KSCSimChipSet::Fit(uint32_t deviceID, KSCSimChipModel model) {
    deviceID &= gknDeviceIDMask;
    // Fitting an id again destroys the earlier chip and ends references to it. Ids wrap at 16, so
    // 0x12 replaces chip 2.
    m_chips[deviceID] = std::make_unique<KSCSimChip>(*this, deviceID, model);
    return *m_chips[deviceID];
}

bool KSCSimChipSet::Read(uint32_t deviceID, uint32_t address, std::span<uint32_t> words) {
    if (KSCSimChip* chip = Find(deviceID))
        return chip->Read(address, words);
    std::fill(words.begin(), words.end(), KSCSimChip::gknFloatingBus);
    return false;
}

bool KSCSimChipSet::Write(uint32_t deviceID, uint32_t address, std::span<const uint32_t> words) {
    KSCSimChip* chip = Find(deviceID);
    return chip && chip->Write(address, words);
}

void KSCSimChipSet::Advance(microseconds duration) {
    m_now += duration;
    // Chips advance in the order of their ids, so a copy job sees sources with lower ids already
    // advanced.
    for (const auto& chip : m_chips) {
        if (chip)
            chip->Advance(duration);
    }
}

void KSCSimChipSet::AddProgram(std::span<const uint32_t> signature, ProgramFactory factory) {
    // The signature is copied, so the caller's array may go. Order matters when one signature
    // begins another.
    m_programs.push_back({{signature.begin(), signature.end()}, std::move(factory)});
}

bool KSCSimChipSet::Copy(const KSCSimChip& source, const KSCSimChip& chip) {
    if (!chip.GetModel().takesCopies) {
        if (m_violation)
            m_violation(
                kclFormatString("chip %u, which keeps its own DRAM, is given a copy of %u's",
                                chip.GetDeviceID(), source.GetDeviceID()));
        return false;
    }
    m_copies.emplace_back(source.GetDeviceID(), chip.GetDeviceID());
    return true;
}

std::unique_ptr<KSCSimChipProgram> KSCSimChipSet::StartProgram(KSCSimChip& chip) const {
    const std::span<const uint32_t> code = chip.IMem();
    for (const auto& [signature, factory] : m_programs) {
        // Only the signature's length is compared; whatever follows it in IMem does not matter.
        if (signature.size() <= code.size() &&
            std::equal(signature.begin(), signature.end(), code.begin()))
            return factory(chip);
    }
    // Without a match the chip runs to its next trap instead.
    return nullptr;
}
