// Text utilities. They know ASCII only and ignore the locale.
#pragma once

#include "common/kstypes.h"

// Copies at most `size - 1` characters and a terminator, and answers the number of characters. A
// null `from` is the empty text. The two areas may overlap.
uint32_t kclStrLimitCopy(char* to, const char* from, uint32_t size);

void kclStrToLower(char* text);
void kclStrToUpper(char* text);

// Like `strcmp`, with letters compared as lower case.
int kclStrCompareNoCase(const char* left, const char* right);
