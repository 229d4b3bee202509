// The small programs that the host runs on an RO4000. Each is loaded at IMem word 0.
#pragma once

#include <algorithm>
#include <array>

#include "common/ksro4000reg.h"

namespace ro4000 {

// The programs' times, in microseconds like every wait.
constexpr uint32_t gknSecond = 1000000;

constexpr uint32_t gknVectorTableWords = 16 * gknVectorWords;

// Vector 0 jumps to the code behind the table, and every other vector returns at once.
template <size_t count>
constexpr auto WithTrapVectors(const uint32_t (&code)[count]) {
    std::array<uint32_t, gknVectorTableWords + count> program{0x880, gknOpPQClear, 0x80001000,
                                                              0x04000021};
    for (uint32_t vector = gknVectorWords; vector < gknVectorTableWords; vector += gknVectorWords)
        program[vector + 1] = gknOpReturnFromTrap;
    std::copy_n(code, count, program.begin() + gknVectorTableWords);
    return program;
}

// Zeroes the DRAM and sets the semaphore.
inline constexpr auto gkaClearProgram = WithTrapVectors<28>({
    0x09410037, 0x19800C00, 0x1946002C, 0x11800003, 0x11441A3E, 0x7FC24034, 0x7CC4001F,
    0x7EC24034, 0x00001C00, 0x4187FFFF, 0x00000011, 0x02D14000, 0x40008003, 0x40210010,
    0x800002C0, 0x44110024, 0x418003DF, 0x00060011, 0x02D14000, 0x40008003, 0x40210010,
    0x80000480, 0x44110024, 0x06C2403C, 0x80000600, 0x00000000, 0x00000000, 0x00000000,
});

// Fetches the DRAM of the chip whose device id is in CPU register 16, and sets the semaphore.
constexpr uint32_t gknCopySourceRegister = 16;
inline constexpr auto gkaCopyProgram = WithTrapVectors<20>({
    0x09410037, 0x02C2403C, 0x11800003, 0x11441A3E, 0x4D87FFFF, 0x00000012, 0x45500038,
    0x44C00011, 0x53D14000, 0x44110024, 0x52D24000, 0x4C008003, 0x4C210013, 0x80000200,
    0x48120024, 0x00000000, 0x06C2403C, 0x80000440, 0x00000000, 0x00000000,
});

// Counts clock cycles in CPU register 1.
constexpr uint32_t gknSpeedCountRegister = 1;
constexpr uint32_t gknNominalSpeed = 54000000;  // Hz
inline constexpr std::array<uint32_t, 12> gkaSpeedProgram{
    0, 0, 1, 2, 0x4C018024, 0, 0x80000100, 0, 0x88020121, 0, 0, 0};

}  // namespace ro4000
