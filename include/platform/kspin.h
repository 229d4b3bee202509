// Pinning keeps memory resident for a board's transfers. Linux's `mlock` works by whole pages, does
// not nest and allows only a few megabytes, so a pin here succeeds without locking anything. Any
// thread may call these.
#pragma once

#include <cstddef>

// 0, or -1 with `errno` set. A null address fails.
int kclPin(const void* address, size_t size);
int kclUnpin(const void* address, size_t size);

// Pins, and reports a failure on standard error under the name of `caller`. The memory stays
// usable either way.
void kclPinOrWarn(const char* caller, const void* address, size_t size);

// For tests: while set, every pin fails. Answers the previous setting.
bool kclPinRefuse(bool refuse);
