// The decoder board's processor, the memory of its microcode, and its bitstream FIFO.
#pragma once

#include <array>

#include "common/ksfifo.h"
#include "common/ksmemory.h"
#include "mpeg2dec/ksm2decdev.h"

// The control field cannot be refused, so everything answers TRUE. Whether the microcode really
// runs is for the device to say, by the heartbeat.
class KSCMPEG2DecoderDevice::Ci960 : public KSCDeviceCPU, public KSCMPEG2DecoderDeviceInterface {
public:
    boolean_t IsA(teKSClassID id) const override { return KSCDeviceCPU::IsA(id); }

    boolean_t Run() override { return SetControl(keSRARun); }
    boolean_t Halt() override { return SetControl(keSRAHalt); }
    boolean_t Reset() override { return SetControl(keSRAReset); }
    boolean_t IsRunning() override { return TRUE; }

private:
    boolean_t SetControl(teDecoderSRA value);
};

// Positions and the size count 32-bit words. The data is words in the host's order, and bytes after
// the last whole word are ignored. A null or empty buffer is `keErrorWrite` for a read and
// `keErrorRead` otherwise; the first difference in `Verify` is `keErrorVerify`, with its word
// address and both values.
class KSCMPEG2DecoderDevice::CSRAM : public KSCMemory, public KSCMPEG2DecoderDeviceInterface {
public:
    // No transfer may begin in the memory's last four words.
    static constexpr uint32_t gknAddressableWords = gknDecoderSRAMSize / gknDecoderWordSize - 4;

    CSRAM() : KSCMemory("SRAM") {}

    boolean_t IsA(teKSClassID id) const override { return KSCMemory::IsA(id); }
    uint32_t Size() const override { return gknAddressableWords; }

    uint32_t Value32Read(uint32_t index);
    void Value32Write(uint32_t index, uint32_t value);

    // At the selected address.
    uint32_t Value() { return Inpdw(keDecRegSRAM); }
    void Value(uint32_t value) { Outpdw(value, keDecRegSRAM); }

protected:
    [[nodiscard]] boolean_t EvRead(void* data, uint32_t count) override;
    [[nodiscard]] boolean_t EvWrite(const void* data, uint32_t count) override;
    [[nodiscard]] boolean_t EvVerify(const void* data, uint32_t count) override;
};

// For one thread at a time.
class KSCMPEG2DecoderDevice::CFIFO : public KSCOutputFIFO, public KSCMPEG2DecoderDeviceInterface {
public:
    void Reset() override;

    uint32_t Size() override { return gknDecoderFIFOSize; }
    boolean_t IsFull() override { return !(SRA() & keSRANotFull); }
    boolean_t IsHalf() override { return !(SRA() & keSRANotHalf); }
    boolean_t IsEmpty() override { return !(SRA() & keSRANotEmpty); }

    // The bytes written since the FIFO was last seen empty.
    uint32_t Fullness() override;

    // One burst, padded with zeros to whole words. The caller has made sure of the room. No bytes
    // are `keErrorRead`, and more than `Size` is `keErrorFull`.
    [[nodiscard]] boolean_t Write(const void* data, uint32_t count) override;

    // `keErrorHardwareTimeout` after a second.
    boolean_t WaitEmpty();

private:
    uint32_t m_uFill = 0;
    std::array<uint32_t, gknDecoderFIFOSize / gknDecoderWordSize> m_burst{};
};
