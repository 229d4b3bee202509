// The table sections of a transport stream, gathered from the packets of their PID.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "common/kstypes.h"

// The sections of one PID. A section may span several packets, and a packet may end one section
// and begin others; the pointer field of a packet that begins one counts the bytes that end the
// last. Each whole section is checked by its CRC_32, and those that fail it are counted. Nothing
// here records an error.
class KSCSectionAssembler {
public:
    static constexpr size_t gknSizeMax = 3 + 1021;  // ISO 13818-1 allows no longer

    enum teOutcome : int32_t {
        keSectionSound,
        keSectionDamaged,    // whole, but its CRC_32 fails
        keSectionMalformed,  // cut short, or longer than a section can be; its bytes are empty
    };

    // Given every section that ends, with the stream offset of its first byte; FALSE stops the
    // payload there.
    using Take = std::function<boolean_t(teOutcome outcome, std::span<const uint8_t> section,
                                         uint64_t offset)>;

    // The payload of the PID's next packet, which begins at `offset` in the stream. Answers FALSE
    // when `take` does. After a section too long to be one, the rest of the payload is given up.
    [[nodiscard]] boolean_t Add(std::span<const uint8_t> payload, uint64_t offset, bool unitStart,
                                const Take& take);

    // Gives up the section in progress, and the count.
    void Reset();

    uint32_t GetDamagedCount() const { return m_uDamaged; }
    uint64_t GetFirstDamagedAt() const { return m_uFirstDamagedAt; }

private:
    size_t WantedSize() const;
    size_t Fill(std::span<const uint8_t> bytes);
    [[nodiscard]] boolean_t Finish(const Take& take);

    std::array<uint8_t, gknSizeMax> m_bytes;
    size_t m_uSize = 0;
    uint64_t m_uOffset = 0;  // of the section in progress
    uint32_t m_uDamaged = 0;
    uint64_t m_uFirstDamagedAt = 0;
};
