// What every fuzz target needs: its input, its checks and its limits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using View = std::span<const uint8_t>;

// A few choices and then the bytes under test. Beyond its end it reads as zeros, and each target
// makes 0 its most ordinary choice.
class Input {
public:
    explicit Input(View bytes) : m_rest(bytes) {}

    bool IsEmpty() const { return m_rest.empty(); }

    uint8_t Byte() { return IsEmpty() ? 0 : Take(1).front(); }
    bool Flag() { return Byte() % 2 != 0; }

    // Most significant byte first.
    uint32_t Number(int bytes) {
        uint32_t value = 0;
        while (bytes-- > 0)
            value = value << 8 | Byte();
        return value;
    }

    template <class T, size_t Count>
    T OneOf(const T (&choices)[Count]) {
        return choices[Byte() % Count];
    }

    // From sizes that cut every header, to one that cuts nothing.
    uint32_t BufferSize() { return OneOf<uint32_t>({4096, 1, 3, 7, 64, 187, 188, 1000, 65536}); }

    // Fewer at the end.
    View Take(size_t count) {
        const View taken = m_rest.first(std::min(count, m_rest.size()));
        m_rest = m_rest.subspan(taken.size());
        return taken;
    }
    View Rest() { return Take(m_rest.size()); }

private:
    View m_rest;
};

// That many copies, or as few as reach `enough` bytes. It lets a short input fill large buffers.
Bytes Repeated(View piece, size_t copies, size_t enough = SIZE_MAX);

// Each target defines it.
void Fuzz(Input input);

// Ends the process with a finding, unless the claim holds.
void Require(bool holds, const char* claim);

// Whether the call succeeded. A failure that has recorded no error is a finding.
bool Succeeded(bool answer);

// A finding when a run over that many bytes takes steps or memory out of all proportion to them.
// A loop inside the library is for libFuzzer's time limit to find.
class Budget {
public:
    explicit Budget(size_t bytes);
    void Step();

private:
    size_t m_uStepsLeft;
    size_t m_uMemoryLimit;
};

// A path in a folder of this process's own, which goes when the process exits.
std::string ScratchPath(const char* name = "");

// The same, after writing the file.
std::string ScratchFile(const char* name, View content);
