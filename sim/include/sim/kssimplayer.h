// The simulated decoder board's stream buffer, and what "plays" it.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "sim/kssimdecboard.h"

// It decodes nothing. Playing moves bytes from the buffer into a capture at a steady rate, and
// counts the picture start codes among them. It is not locked.
class KSCSimPlayer {
public:
    enum teStream : uint32_t {
        keCaptureMultiplexed,
        keCaptureVideo,
        keCaptureAudio,
        keCaptureCount
    };

    // In quarters of the normal speed.
    enum teSpeed : uint32_t { keSpeedSlow = 1, keSpeedPlay = 4, keSpeedFast = 8 };

    using Bytes = std::vector<uint8_t>;

    // Takes the bytes of one stream as they are played.
    using Sink = std::function<void(teStream, std::span<const uint8_t>)>;

    struct trPictures {
        std::array<uint32_t, 3> byType{};  // I, P and B
        uint32_t count = 0;
        uint32_t size = 0;   // the width in the upper half, the height in the lower
        uint32_t ticks = 0;  // of 90 kHz
    };

    void SetByteRate(uint32_t bytesPerSecond) { m_uByteRate = bytesPerSecond; }
    void SetSpeed(teSpeed speed) { m_eSpeed = speed; }

    // Both empty the buffer and pause; the first also counts pictures from 0 again.
    void Begin(bool hasVideo);
    void Drop();

    uint32_t GetLevel() const { return m_uLevel; }
    uint32_t GetRoom() const { return simdec::gknStreamBufferSize - m_uLevel; }

    // At most `GetRoom` bytes.
    void Put(teStream stream, std::span<const uint8_t> bytes);

    void Play();
    void Pause();

    // Each takes no time, and pauses at the header of the last picture asked for.
    void PlayPictures(uint32_t count);
    void PlayToIntraPicture();

    bool IsPlaying() const { return m_bPlaying; }

    // Time has passed. What of it finds the buffer empty is kept for `Resume`, after more data has
    // been put, and is lost by the next `Elapse`.
    void Elapse(std::chrono::microseconds time);
    void Resume();

    const trPictures& GetPictures() const { return m_pictures; }
    // While a sink is set, what is played goes to it and not into the capture.
    void SetSink(Sink sink) { m_sink = std::move(sink); }

    const Bytes& GetCapture(teStream stream) const { return m_captures.at(stream); }
    void ClearCaptures() { m_captures = {}; }

private:
    struct trPiece {
        teStream stream;
        Bytes bytes;
        size_t played = 0;
    };

    size_t Scan(std::span<const uint8_t> bytes);
    void CountPicture(uint32_t type);

    std::deque<trPiece> m_buffer;
    uint32_t m_uLevel = 0;
    std::array<Bytes, keCaptureCount> m_captures;
    Sink m_sink;

    uint32_t m_uByteRate = 2'000'000;
    teSpeed m_eSpeed = keSpeedPlay;
    double m_dCredit = 0;  // the bytes that are due
    bool m_bPlaying = false;
    uint32_t m_uPicturesLeft = 0;  // 0 is no limit
    bool m_bIntraOnly = false;     // only those count towards the limit

    bool m_bHasVideo = false;
    uint64_t m_uWindow = 0;  // the last eight bytes played
    uint32_t m_uTicksPerPicture = 0;
    trPictures m_pictures;
};
