// A byte-addressed memory over a vector. It fails the test on a transfer that runs past its end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "common/kserror.h"
#include "common/ksmemory.h"
#include "common/ksnumber.h"
#include "support/files.h"

class VectorMemory : public KSCMemory {
public:
    explicit VectorMemory(size_t size) : KSCMemory("Vector"), bytes(size) {}

    // Follows `bytes`, so a test that resizes the vector changes the size of the memory.
    uint32_t Size() const override { return static_cast<uint32_t>(bytes.size()); }

    Bytes bytes;
    bool broken = false;  // every transfer fails with `keErrorDevice`

private:
    boolean_t EvRead(void* data, uint32_t count) override {
        if (!CanTransfer(count))
            return FALSE;
        // Starts at the current position and does not move it here; the same holds for writing and
        // verifying.
        std::copy_n(&bytes[Tell()], count, static_cast<uint8_t*>(data));
        return TRUE;
    }

    boolean_t EvWrite(const void* data, uint32_t count) override {
        if (!CanTransfer(count))
            return FALSE;
        std::copy_n(static_cast<const uint8_t*>(data), count, &bytes[Tell()]);
        return TRUE;
    }

    boolean_t EvVerify(const void* data, uint32_t count) override {
        return CanTransfer(count) &&
               kclValues8Verify(Tell(), &bytes[Tell()], static_cast<const uint8_t*>(data), count);
    }

    bool CanTransfer(uint32_t count) const {
        // The position must not be past the end, since the subtraction is unsigned. With 16 bytes
        // and position 12 there is room for 4, so a transfer of 5 is refused before any byte is
        // touched.
        const uint32_t room = Size() - Tell();
        // Only an overrun fails the test. `broken` just fails the transfer, so a test can look at
        // how its caller handles the error.
        EXPECT_LE(count, room);
        return (!broken && count <= room) || kclFail(keErrorDevice);
    }
};
