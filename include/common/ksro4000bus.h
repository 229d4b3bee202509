// The host interface's traffic with one RO4000, and the mark of an access it did not acknowledge.
#pragma once

#include <initializer_list>

#include "common/kserror.h"

class KSCDeviceRO4000;

// Addresses are those of ksro4000reg.h, and counts are words. Only the blocks, `Set` and the
// status end with `Status`; the other accesses leave a missing acknowledge for the next one, so
// that one check can follow many of them.
class KSCDeviceRO4000Bus {
public:
    struct trWrite {
        uint32_t address;
        uint32_t value;
    };

    // The chip must outlive the bus. Its interface carries every access, and its letter names it
    // in the error.
    explicit KSCDeviceRO4000Bus(KSCDeviceRO4000* chip) : m_pChip(chip) {}
    KSCDeviceRO4000Bus(const KSCDeviceRO4000Bus&) = delete;
    KSCDeviceRO4000Bus& operator=(const KSCDeviceRO4000Bus&) = delete;

    uint32_t WordRead(uint32_t address);
    void WordWrite(uint32_t address, uint32_t value);

    // In this order.
    void WriteAll(std::initializer_list<trWrite> writes);

    [[nodiscard]] boolean_t Block32Read(uint32_t address, uint32_t* words, uint32_t count);
    [[nodiscard]] boolean_t Block32Write(uint32_t address, const uint32_t* words, uint32_t count);
    [[nodiscard]] boolean_t Set(uint32_t address, uint32_t value);

    // As the chip's methods of the same names. The upper bits of a 36-bit word go by their own
    // register.
    void Data32Change(uint32_t address, uint32_t keepMask, uint32_t value);
    void Data36Read(uint32_t address, UINT48* value);
    void Data36Write(uint32_t address, const UINT48& value);

    void SetNoAcknowledge() { m_bNoAcknowledge = true; }
    bool IsNoAcknowledge() const { return m_bNoAcknowledge; }

    // Neither reports anything.
    void ForgetMark() { m_bNoAcknowledge = false; }
    void CopyMark(const KSCDeviceRO4000Bus& other) { m_bNoAcknowledge = other.m_bNoAcknowledge; }

    // Each answers as the chip's method of the same name.
    boolean_t Status();
    boolean_t PeekStatus() const;
    boolean_t RejectReading(teError code, const char* extra, KSCCallSite site);

private:
    KSCDeviceRO4000* m_pChip;
    bool m_bNoAcknowledge = false;
};
