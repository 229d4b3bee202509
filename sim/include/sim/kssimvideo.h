// The video side of a simulated encoder board. It cannot encode live video: it makes flat grey
// pictures in the format that the host has sent to its stand-in microcode.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ksringbuffer.h"
#include "sim/kssimchipset.h"
#include "sim/kssimdozmap.h"

// Chips that know the stand-in microcode, the FIFO that it fills, and the video input. Nothing here
// knows the host's objects, so a board can put it behind registers. One thread at a time.
//
// The microcode takes commands whenever the chips' clock advances, but frames arrive only through
// `NextFrame`: the frames between a start and a stop are exactly the pictures of the stream. There
// are none unless every chip of the model runs with its whole image and its parameters.
class KSCSimVideoHardware {
public:
    // Larger than the VBV buffer of any MPEG-2 main level stream, so that only the buffer that
    // the host sent limits a picture.
    static constexpr uint32_t gknMaxPictureSize = 256 * 1024;
    static constexpr uint32_t gknFIFOSize = 512 * 1024;

    // What the running authoring microcode has been told.
    struct trMessages {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> parameters;  // by group and index
        std::map<uint32_t, std::vector<uint32_t>> filterItems;

        std::optional<uint32_t> Find(simdoz::trParameter parameter) const;
    };

    // Hears of each breach of the protocol by the host.
    using ViolationSink = std::function<void(std::string)>;

    // Writes the maps and images of every model into a directory that exists.
    static boolean_t WriteDataFiles(const std::string& directory);

    // Fits the chips of every model, or those with these ids.
    KSCSimVideoHardware();
    explicit KSCSimVideoHardware(std::span<const uint32_t> deviceIDs);

    KSCSimChipSet& Chips() { return m_chips; }

    // Without a sink, breaches go unheard.
    void SetViolationSink(ViolationSink sink) { m_violation = std::move(sink); }
    void Violation(std::string what) {
        if (m_violation)
            m_violation(std::move(what));
    }

    // ---- The input ----

    // Whether the FIFO can take another picture as large as the largest so far, or at least a
    // quarter of the FIFO, without becoming full.
    bool HasRoom() { return gknFIFOSize - m_fifo.Fullness() > m_uPictureRoom; }

    // One frame's time passes, and the microcode codes at most one picture. Pictures lag behind the
    // input by as many frames as there are B pictures in a row, so keep calling after a stop until
    // the end code has come. Without room nothing happens and the answer is false, unless the input
    // is `freeRunning`: then the FIFO overruns.
    bool NextFrame(bool freeRunning = false);

    // ---- The FIFO, as the host sees it ----

    // In whole words, unless the host expects the `end`.
    uint32_t FIFOFullness(bool end);

    // What is asked for beyond the fullness reads as 0xFF.
    void FIFORead(std::span<uint8_t> bytes);

    void FIFOReset() { m_fifo.Reset(); }

    // ---- The inside, for the microcode and for tests ----

    // What does not fit is lost.
    void FIFOWrite(std::span<const uint8_t> bytes);

    bool IsFrameArriving() const { return m_bFrameArriving; }
    trMessages& Messages() { return m_rMessages; }

private:
    KSCRingBuffer m_fifo{gknFIFOSize, gknFIFOSize, 0};
    trMessages m_rMessages;
    bool m_bFrameArriving = false;
    ViolationSink m_violation;
    uint32_t m_uPictureRoom = gknFIFOSize / 4;
    KSCSimChipSet m_chips;
};
