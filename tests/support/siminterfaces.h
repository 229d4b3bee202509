// The library's board interfaces over simulated hardware, without a bus in between. The simulators
// know nothing of the library, so the tests join the two here.
#pragma once

#include "common/ksdozdev.h"
#include "common/ksro4000.h"
#include "sim/kssimchipset.h"
#include "sim/kssimvideo.h"
#include "support/strictboards.h"

// The chip operations of `Interface`, which may be any interface derived from the chips' own. Waits
// advance the set's clock and never sleep. The set must outlive it.
template <class Interface = KSCDeviceRO4000::CInterface>
class KSCSimChipInterface : public Interface {
public:
    explicit KSCSimChipInterface(KSCSimChipSet& chips) : m_chips(chips) {}

    void BlockRead(KSCDeviceRO4000* chip, uint32_t address, uint32_t* words,
                   uint32_t count) override {
        if (!m_chips.Read(chip->GetDeviceID(), address, {words, count}))
            chip->SetNoAcknowledge();
    }

    void BlockWrite(KSCDeviceRO4000* chip, uint32_t address, const uint32_t* words,
                    uint32_t count) override {
        if (!m_chips.Write(chip->GetDeviceID(), address, {words, count}))
            chip->SetNoAcknowledge();
    }

    uint32_t WordRead(KSCDeviceRO4000* chip, uint32_t address) override {
        uint32_t value = 0;
        KSCSimChipInterface::BlockRead(chip, address, &value, 1);
        return value;
    }

    void WordWrite(KSCDeviceRO4000* chip, uint32_t address, uint32_t value) override {
        KSCSimChipInterface::BlockWrite(chip, address, &value, 1);
    }

    // The line is driven for one chip while the others run, so it must disturb none.
    void ResetLineSet(boolean_t) override {}

    void MicrosecondsWait(uint32_t microseconds) override {
        m_chips.Advance(std::chrono::microseconds(microseconds));
    }

private:
    KSCSimChipSet& m_chips;
};

// The video device's way to that hardware. The hardware must outlive it.
class KSCSimVideoInterface
    : public KSCSimChipInterface<KSCMPEGVideoEncoderDevice::CVideoDeviceInterface> {
public:
    explicit KSCSimVideoInterface(KSCSimVideoHardware& hardware)
        : KSCSimChipInterface(hardware.Chips()), m_hardware(hardware) {
        hardware.SetViolationSink(RecordBoardViolation);
    }

    uint32_t EncodeFIFOFullness(boolean_t end) override { return m_hardware.FIFOFullness(end); }
    uint32_t FIFOSizeGet() override { return KSCSimVideoHardware::gknFIFOSize; }
    void EncodeFIFORead(void* data, uint32_t count) override {
        m_hardware.FIFORead({static_cast<uint8_t*>(data), count});
    }
    void FIFOReset() override { m_hardware.FIFOReset(); }

private:
    KSCSimVideoHardware& m_hardware;
};
