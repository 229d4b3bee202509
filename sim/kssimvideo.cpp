#include "sim/kssimvideo.h"

#include <algorithm>
#include <string>
#include <utility>

#include "kssimmicrocode.h"
#include "sim/kssimdozmap.h"

namespace {

// Nothing depends on it, so it is the same at every picture rate.
constexpr std::chrono::microseconds gknFrameTime{33367};

}  // namespace

std::optional<uint32_t> KSCSimVideoHardware::trMessages::Find(simdoz::trParameter parameter) const {
    const auto found = parameters.find({parameter.group, parameter.index});
    return found != parameters.end() ? std::optional(found->second) : std::nullopt;
}

KSCSimVideoHardware::KSCSimVideoHardware() : KSCSimVideoHardware(simdoz::gkaChips47x0) {}

// The first chip of every model holds the message area and needs its own image whole.
KSCSimVideoHardware::KSCSimVideoHardware(std::span<const uint32_t> deviceIDs) {
    for (const uint32_t id : deviceIDs) {
        KSCSimChipModel model;
        model.takesCopies = id != deviceIDs.front();
        m_chips.Fit(id, model);
    }
    // Both lambdas keep this, so the object must stay at its address while the chips can call
    // them.
    m_chips.SetViolationSink([this](std::string what) { Violation(std::move(what)); });
    m_chips.AddProgram(simimage::gkaSignature,
                       [this](KSCSimChip& chip) { return kclSimStartMicrocode(*this, chip); });
}

bool KSCSimVideoHardware::NextFrame(bool freeRunning) {
    if (!freeRunning && !HasRoom())
        return false;
    // The flag is up only during Advance, so code that the chips run can tell a frame's arrival
    // from other calls.
    m_bFrameArriving = true;
    m_chips.Advance(gknFrameTime);
    m_bFrameArriving = false;
    return true;
}

uint32_t KSCSimVideoHardware::FIFOFullness(bool end) {
    const uint32_t bytes = m_fifo.Fullness();
    // A part of a word counts only at the end of the stream: with words of 4 bytes, 10 bytes would
    // read as 8 before it.
    return end ? bytes : bytes - bytes % simro4000::gknWordBytes;
}

void KSCSimVideoHardware::FIFORead(std::span<uint8_t> bytes) {
    const int count = m_fifo.ReadPartial(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // A negative count is taken as nothing read, so the whole buffer becomes 0xFF.
    std::fill(bytes.begin() + std::max(count, 0), bytes.end(), 0xFF);
}

void KSCSimVideoHardware::FIFOWrite(std::span<const uint8_t> bytes) {
    // This keeps the size of the largest write so far, taken before the write is cut to the free
    // room.
    m_uPictureRoom = std::max(m_uPictureRoom, static_cast<uint32_t>(bytes.size()));
    const size_t room = gknFIFOSize - m_fifo.Fullness();
    m_fifo.Write(bytes.data(), static_cast<uint32_t>(std::min(bytes.size(), room)));
}
