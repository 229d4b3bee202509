#include "common/ksstartcode.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace {

TEST(StartCode, IsFoundAtEveryOffsetButOnlyWhenThePrefixIsWhole) {
    for (const uint8_t filler : {0x00, 0x01, 0x80}) {
        for (size_t offset = 0; offset < 60; ++offset) {
            SCOPED_TRACE(testing::Message() << "filler " << +filler << ", offset " << offset);
            Bytes bytes(64, filler);
            bytes[offset] = bytes[offset + 1] = 0;
            bytes[offset + 2] = 1;
            const uint8_t* prefix = &bytes[offset];
            EXPECT_EQ(kclStartCodeFind(bytes.data(), bytes.data() + bytes.size()), prefix);
            EXPECT_EQ(kclStartCodeFind(bytes.data(), prefix + 3), prefix);
            EXPECT_EQ(kclStartCodeFind(bytes.data(), prefix + 2), prefix + 2);
            // A second prefix close behind does not hide the first.
            if (offset + 7 < bytes.size()) {
                bytes[offset + 5] = 0;
                bytes[offset + 6] = 0;
                bytes[offset + 7] = 1;
                EXPECT_EQ(kclStartCodeFind(bytes.data(), bytes.data() + bytes.size()), prefix);
            }
        }
    }
}

}  // namespace
