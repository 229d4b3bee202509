// Text memory images: the contents of a board's memory as a file that people can read and edit.
//
//     # A comment starts with "#" or "/" and runs to the end of the line.
//     7 8            / elements 0 and 1
//     0x100: 1 0b10  / elements 0x100 and 0x101
//
// A number before a ":" is an address, counted in elements, and every other number is the value of
// the next element. What is not a number reads as 0. The functions take their work areas from the
// tracked heap, so one thread at a time may use them.
#pragma once

#include "common/ksmemdesc.h"
#include "common/kstypes.h"

class KSCFileText;

// The next token of an image, cut to `size - 1` characters. FALSE at the end of the file.
boolean_t FileTokenGet(char* token, uint32_t size, KSCFileText& file);

// Writes the values as 32-bit words and drops the addresses. The most significant byte comes first,
// or with `swap` last.
boolean_t kclTextMemory32ToBinary(const char* binaryName, const char* textName, boolean_t swap);

// Writes a data file for `KSCFileBinaryData`, of the 16-bit variant, with `tag` on every block. The
// three header values are those of `kclBDFHeaderPut`. No block crosses a sector, which has 1 to 48
// kilobytes; any other size is `keErrorInvalid`.
boolean_t kclTextMemory32ToBDF(const char* binaryName, const char* textName, uint32_t dataID,
                               uint16_t markValue, uint16_t headerValue, uint32_t sectorKB,
                               uint16_t tag);

// Stores the first 14 bytes of such a file. `markValue` fills the half of the byte-order mark that
// readers ignore.
boolean_t kclBDFHeaderPut(void* buffer, uint32_t dataID, uint16_t markValue, uint16_t headerValue);

// For these two, a memory wider than 48 bits is `keErrorBadSize`, and one without the function for
// its width `keErrorUnsupported`.

// Loads the image, and stops at the first write that fails.
boolean_t kclTextMemoryWrite(const trKCLMemory* memory, const char* textName);

// Compares the memory with the image, whose values are cut to the memory's width. Each difference
// goes into the report (the empty name is standard output) as the address, the memory's value and
// the image's; any difference is `keErrorVerify`.
boolean_t kclTextMemoryCheck(const trKCLMemory* memory, const char* textName,
                             const char* reportName);
