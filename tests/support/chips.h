// One simulated RO4000 with the library's chip object in front of it.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "support/errors.h"
#include "support/siminterfaces.h"

// Lets a test watch single writes, and change how long a wait really takes.
class WatchedChipInterface : public KSCSimChipInterface<> {
public:
    using Writes = std::vector<std::pair<uint32_t, uint32_t>>;  // address and value

    using KSCSimChipInterface::KSCSimChipInterface;

    void WordWrite(KSCDeviceRO4000* chip, uint32_t address, uint32_t value) override {
        if (m_pWrites)
            m_pWrites->emplace_back(address, value);
        KSCSimChipInterface::WordWrite(chip, address, value);
    }

    void MicrosecondsWait(uint32_t microseconds) override {
        KSCSimChipInterface::MicrosecondsWait(onWait ? onWait(microseconds) : microseconds);
    }

    Writes WritesOf(const std::function<void()>& action) {
        Writes writes;
        m_pWrites = &writes;
        action();
        m_pWrites = nullptr;
        return writes;
    }

    std::function<uint32_t(uint32_t)> onWait;

private:
    Writes* m_pWrites = nullptr;
};

struct UndetectedChipBench {
    explicit UndetectedChipBench(KSCSimChipModel model = {}) : sim(set.Fit(5, model)) {}

    KSCSimChipSet set;
    KSCSimChip& sim;
    WatchedChipInterface host{set};
    KSCDeviceRO4000 chip{&host, 'C', 0xF5};
};

// The chip is detected and reset.
struct ChipBench : UndetectedChipBench {
    explicit ChipBench(KSCSimChipModel model = {}) : UndetectedChipBench(model) {
        EXPECT_OK(chip.ChipDetect() && chip.Reset());
    }
};
