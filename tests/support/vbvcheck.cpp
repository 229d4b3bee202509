/*
 * Replays the decoder's buffer in two passes. The first scans for start codes and collects the
 * rate, the buffer size, the frame rate, each picture's first byte and its vbv_delay. The second
 * goes through the pictures in stream order and compares arrival with decoding, returning at the
 * first underflow or overflow.
 */
#include "support/vbvcheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// ISO 11172-2, 2.4.3.2, and ISO 13818-2, 6.3.3: in frames per second.
constexpr double gkaFrameRates[] = {0,  24000.0 / 1001, 24, 25, 30000.0 / 1001, 30,
                                    50, 60000.0 / 1001, 60};

// Reads with the most significant bit first: 8 bits at offset 4 of 0x12 0x34 give 0x23. The caller
// keeps the range inside `bytes`.
uint32_t Bits(const std::vector<uint8_t>& bytes, size_t bitOffset, uint32_t count) {
    uint32_t value = 0;
    for (uint32_t at = 0; at < count; ++at, ++bitOffset)
        value = value << 1 | (bytes[bitOffset / 8] >> (7 - bitOffset % 8) & 1);
    return value;
}

// The format must name the picture first, as `%zu`, and then the two numbers, although `picture`
// is the last parameter.
std::string Say(const char* format, double a, double b, size_t picture) {
    char text[200];
    std::snprintf(text, sizeof text, format, picture, a, b);
    return text;
}

}  // namespace

std::string CheckVBV(const std::vector<uint8_t>& stream) {
    double bitRate = 0;
    double bufferBits = 0;
    double frameRate = 0;
    std::vector<size_t> pictures;  // where each picture's share begins
    std::vector<uint32_t> delays;
    constexpr size_t none = SIZE_MAX;
    size_t headersBegin = none;  // of the sequence and group headers before a picture
    // Twelve bytes cover the longest read: the buffer size ends 61 bits after the four bytes of
    // the start code.
    for (size_t at = 0; at + 12 <= stream.size(); ++at) {
        if (stream[at] != 0 || stream[at + 1] != 0 || stream[at + 2] != 1)
            continue;
        const uint8_t code = stream[at + 3];
        const size_t bit = 8 * (at + 4);
        if (code == 0xB3) {
            frameRate = gkaFrameRates[Bits(stream, bit + 28, 4) % 9];
            // The fields count units of 400 bit/s and 16384 bits: 10000 stands for 4,000,000
            // bit/s, and 112 for 1,835,008 bits.
            bitRate = 400.0 * Bits(stream, bit + 32, 18);
            bufferBits = 16384.0 * Bits(stream, bit + 51, 10);
            headersBegin = std::min(headersBegin, at);
        } else if (code == 0xB5 && Bits(stream, bit, 4) == 1) {
            // The MPEG-2 sequence extension holds the upper bits of both fields. Adding them works
            // because the sequence header in front has just set both values anew.
            bitRate += 400.0 * (1 << 18) * Bits(stream, bit + 19, 12);
            bufferBits += 16384.0 * (1 << 10) * Bits(stream, bit + 32, 8);
        } else if (code == 0xB8) {
            headersBegin = std::min(headersBegin, at);
        } else if (code == 0x00) {
            // Headers belong to the picture that follows them, so their bits leave the buffer with
            // it.
            pictures.push_back(std::min(headersBegin, at));
            delays.push_back(Bits(stream, bit + 13, 16));
            headersBegin = none;
        } else if (code == 0xB7) {
            // The end code adds an entry without a delay; it serves only as the end of the picture
            // before it.
            pictures.push_back(at);
        }
    }
    if (bitRate == 0 || bufferBits == 0 || frameRate == 0 || pictures.size() < 2)
        return "no sequence header with a rate, a buffer and a frame rate, or no picture";
    if (delays[0] == 0xFFFF)
        return "a variable rate";

    // Rounding to whole bytes and 90 kHz ticks is forgiven.
    const double slack = 8 * 16;
    const double arrival = 8.0 / bitRate;  // seconds a byte
    const double first = 8.0 * pictures[0] / bitRate + delays[0] / 90000.0;
    double removed = 0;
    for (size_t picture = 0; picture + 1 < pictures.size(); ++picture) {
        const double decode = first + picture / frameRate;
        const double end = pictures[picture + 1];
        // No more can arrive than the stream holds, however late the decoding is.
        const double arrived = std::min(8.0 * stream.size(), decode * bitRate);
        if (end * arrival > decode + slack / bitRate)
            return Say("picture %zu underflows: it is complete at %.6f s, but decoded at %.6f s",
                       end * arrival, decode, picture);
        // The buffer is fullest just before a picture leaves. At 4,000,000 bit/s, a first picture
        // decoded after 0.1 s finds 400,000 bits waiting.
        if (arrived - removed > bufferBits + slack)
            return Say("picture %zu overflows: %.0f bits wait in a buffer of %.0f",
                       arrived - removed, bufferBits, picture);
        removed = 8.0 * end;
    }
    return "";
}
