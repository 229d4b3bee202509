/*
 * Builds tracks whose units come from a list instead of a parser's findings: the source publishes
 * the listed units as enough bytes arrive, while the track's content is a fixed pattern that
 * depends on the offset alone.
 */
#include "mpegmux/scripted.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ScriptedSource : public KSCMuxSource {
public:
    ScriptedSource(const trMuxFormat& format, const std::vector<ScriptedUnit>& units)
        : KSCMuxSource("scripted"), m_units(units) {
        m_rFormat = format;
    }

protected:
    boolean_t Parse() override {
        // Publishes a unit once its last byte is in; the position carries over between calls. With
        // units of 100 and 50 bytes and End() at 120, the first goes out as 0 to 100 and the
        // second waits for 150.
        for (; m_uNext < m_units.size() && m_uEnd + m_units[m_uNext].size <= End(); ++m_uNext) {
            const ScriptedUnit& unit = m_units[m_uNext];
            Publish({.begin = m_uEnd,
                     .mark = m_uEnd,
                     .end = m_uEnd + unit.size,
                     .dts = unit.dts,
                     .pts = unit.dts,
                     .kinds = unit.kinds});
            m_uEnd += unit.size;
        }
        return TRUE;
    }

private:
    const std::vector<ScriptedUnit> m_units;
    size_t m_uNext = 0;
    uint64_t m_uEnd = 0;
};

}  // namespace

std::vector<ScriptedUnit> EvenUnits(size_t count, uint32_t size, tMuxTime period, tMuxTime first) {
    std::vector<ScriptedUnit> units;
    for (size_t index = 0; index < count; ++index)
        units.push_back(
            {.size = size, .dts = first + static_cast<tMuxTime>(index) * period, .kinds = 0});
    return units;
}

KSCMuxTrack ScriptedTrack(const trMuxFormat& format, const std::vector<ScriptedUnit>& units,
                          uint32_t streamID, uint32_t pid, bool finished) {
    auto source = std::make_unique<ScriptedSource>(format, units);
    uint64_t size = 0;
    for (const ScriptedUnit& unit : units)
        size += unit.size;
    std::vector<uint8_t> bytes(size);
    for (uint64_t offset = 0; offset < size; ++offset)
        bytes[offset] = ScriptedByte(offset);
    // All bytes are in before the track takes over the source.
    EXPECT_TRUE(source->Append(bytes));
    if (finished) {
        EXPECT_TRUE(source->Finish());
    }
    return KSCMuxTrack(std::move(source), streamID, pid, 1);
}
