// An input of the multiplexer, as a queue of bytes that is cut into timed access units.
#pragma once

#include <deque>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/kserror.h"
#include "common/ksmpgelemset.h"
#include "mpegmux/ksmuxtime.h"

// A picture with the headers before it, or an audio frame. Positions count the input's bytes.
struct trMuxUnit {
    uint64_t begin = 0;
    uint64_t mark = 0;  // its picture start code or frame header, which time stamps refer to
    uint64_t end = 0;
    tMuxTime dts = 0;
    tMuxTime pts = 0;
    uint32_t kinds = 0;  // a mask of `KSCMPEGAUType`

    // It is decoded one frame after the unit before it, as a decoder assumes without a time stamp.
    bool regular = true;
};

// What an input says of itself in its first headers.
struct trMuxFormat {
    KSCMPEGStreamElementarySettings::tkeElementaryStreamType streamType{};
    bool constantRate = false;  // video only: it is delivered at exactly `peakRate`
    double peakRate = 0;        // bit/s
    double unitsPerSecond = 0;

    // Its buffer in a system or program stream, in bytes, and the most that CSPS allows.
    uint32_t stdBufferSize = 0;
    uint32_t stdBufferSizeCSPS = 0;

    // In a transport stream: the last buffer before the decoder, and the rates in bit/s that drain
    // the transport buffer and, for video, the multiplex buffer.
    uint32_t mainBufferSize = 0;
    double transportLeakRate = 0;
    double multiplexLeakRate = 0;
};

// Like the rest of the engine it lets `std::bad_alloc` through, for `KSCMPEGMultiplexer` to catch.
class KSCMuxSource {
public:
    // Errors call the input by `name`.
    explicit KSCMuxSource(std::string name) : m_name(std::move(name)) {}
    virtual ~KSCMuxSource() = default;

    // Both fail on data that is not of the input's type.
    [[nodiscard]] boolean_t Append(std::span<const uint8_t> bytes);
    [[nodiscard]] boolean_t Finish();

    bool IsFinished() const { return m_bFinished; }

    // Whether its format is final. Until it is, the engine reads on rather than begin.
    bool IsSettled() const { return m_bSettled; }

    // What it changed of its own format, for the user to know; empty when nothing.
    const std::string& GetNotice() const { return m_notice; }

    // What it passed over of its input, for the user to know; empty when nothing.
    const std::string& GetPassedOver() const { return m_passedOver; }

    // Known once there is a unit.
    const trMuxFormat& GetFormat() const { return m_rFormat; }

    // The units whose sizes and times are known and that are not wholly consumed, in decoding
    // order.
    const std::deque<trMuxUnit>& Units() const { return m_units; }

    // How many units have been wholly consumed: the first of `Units` is the one after them.
    uint64_t CountUnitsConsumed() const { return m_uUnitsConsumed; }

    // The first byte not consumed.
    uint64_t Position() const { return m_uPosition; }
    const uint8_t* Data() const { return At(m_uPosition); }
    void Consume(uint64_t count);

    // Makes every unit, present and future, that much later.
    void Delay(tMuxTime delay);

    // As errors call it.
    const std::string& Name() const { return m_name; }

    // Records an error whose extra text names this input.
    boolean_t Fail(teError code, const char* reason, KSCCallSite site = {}) const;

protected:
    // Publishes what the bytes up to `End()` make known; everything, once the input is finished.
    [[nodiscard]] virtual boolean_t Parse() = 0;

    void Publish(trMuxUnit unit);

    uint64_t End() const { return m_uBase + m_uSize; }
    const uint8_t* At(uint64_t position) const { return m_pBytes.get() + (position - m_uBase); }
    // Only for bytes that are not consumed. A source that notes start codes calls `Rewritten`
    // after.
    uint8_t* MutableAt(uint64_t position) { return m_pBytes.get() + (position - m_uBase); }

    // Makes `Append` note where each prefix 00 00 01 begins as it copies the bytes, so that a
    // parser that looks for start codes need not read them all again.
    void NoteStartCodes() { m_bNotesStartCodes = true; }

    // The first prefix noted at `from` or after it whose `reach` bytes from its beginning are held;
    // `gknNoStartCode` while there is none. Those before `from` are forgotten, so `from` must not
    // go back.
    uint64_t NextStartCode(uint64_t from, uint64_t reach) {
        while (m_uStartCodesTaken < m_startCodes.size() && m_startCodes[m_uStartCodesTaken] < from)
            ++m_uStartCodesTaken;
        if (m_uStartCodesTaken == m_startCodes.size() ||
            m_startCodes[m_uStartCodesTaken] + reach > End())
            return gknNoStartCode;
        return m_startCodes[m_uStartCodesTaken];
    }

    // Notes the prefixes anew where the bytes from `begin` to `end` were changed.
    void Rewritten(uint64_t begin, uint64_t end);

    static constexpr uint64_t gknNoStartCode = UINT64_MAX;

    void SetNotice(std::string notice) { m_notice = std::move(notice); }
    void SetPassedOver(std::string passedOver) { m_passedOver = std::move(passedOver); }
    void SetSettled(bool settled) { m_bSettled = settled; }

    trMuxFormat m_rFormat;

private:
    void Store(std::span<const uint8_t> bytes);
    // Whether a prefix begins at `position`, where the bytes from `End()` on are `next`.
    bool IsPrefixAt(uint64_t position, std::span<const uint8_t> next) const;

    std::string m_name;
    std::string m_notice;
    std::string m_passedOver;

    // The bytes held, from the position `m_uBase` on. They are not a vector, which would set each
    // new byte before the copy does.
    std::unique_ptr<uint8_t[]> m_pBytes;
    uint64_t m_uSize = 0;
    uint64_t m_uCapacity = 0;
    uint64_t m_uBase = 0;

    // Where the prefixes are among the bytes held, but for the last two, which the next bytes tell.
    std::vector<uint64_t> m_startCodes;
    size_t m_uStartCodesTaken = 0;  // those before it lie before what the parser asks for
    bool m_bNotesStartCodes = false;

    uint64_t m_uPosition = 0;
    std::deque<trMuxUnit> m_units;
    uint64_t m_uUnitsConsumed = 0;
    tMuxTime m_nDelay = 0;
    bool m_bFinished = false;
    bool m_bSettled = true;
};
