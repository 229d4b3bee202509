#include "mpegmux/ksmuxsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "support/files.h"

namespace {

// Bytes with no structure: only the queue is under test.
class RawSource : public KSCMuxSource {
public:
    RawSource() : KSCMuxSource("raw") {}
    uint64_t Stored() const { return End(); }

private:
    boolean_t Parse() override { return TRUE; }
};

TEST(MuxSource, KeepsEveryByteThatIsNotConsumedWhateverThePiecesAndTheConsuming) {
    const Bytes input = RandomBytes(4 << 20, 7);
    std::mt19937 random(3);
    for (const size_t pieceMax : {1u << 10, 64u << 10, 1u << 20}) {
        SCOPED_TRACE(pieceMax);
        RawSource source;
        size_t appended = 0;
        while (appended < input.size()) {
            const size_t piece =
                std::min(std::uniform_int_distribution<size_t>(1, pieceMax)(random),
                         input.size() - appended);
            ASSERT_TRUE(source.Append({input.data() + appended, piece}));
            appended += piece;
            ASSERT_EQ(source.Stored(), appended);
            // Now less, now more than came in, so that the unconsumed rest shrinks and grows.
            const uint64_t left = appended - source.Position();
            const uint64_t consume = std::uniform_int_distribution<uint64_t>(
                0, std::min<uint64_t>(left, 2 * piece))(random);
            source.Consume(consume);
            const uint64_t position = source.Position();
            ASSERT_EQ(0, std::memcmp(source.Data(), input.data() + position, appended - position))
                << "after " << appended << " bytes, from " << position;
        }
    }
}

}  // namespace
