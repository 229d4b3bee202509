// The decoder board's files in the data directory. Their content is the board's own affair.
#pragma once

#include <cstdint>

inline constexpr char gkszDecoderMicrocode[] = "ksm2demb.dat";

// The video tables of one colour standard.
struct trDecoderTables {
    const char* instructions;
    const char* dram;
};

inline constexpr trDecoderTables gkDecoderTablesNTSC{"imemntsc.bin", "dramntsc.bin"};
inline constexpr trDecoderTables gkDecoderTablesPAL{"imempal.bin", "drampal.bin"};

// A table is shorter than this.
inline constexpr uint32_t gknInstructionTableLimit = 8192;
inline constexpr uint32_t gknDRAMTableLimit = 61440;
