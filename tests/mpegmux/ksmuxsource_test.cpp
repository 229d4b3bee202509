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

// Takes the prefixes as a parser does, each once, from where the last one ends.
class PrefixSource : public KSCMuxSource {
public:
    PrefixSource() : KSCMuxSource("prefixes") { NoteStartCodes(); }

    // Those whose `reach` bytes are held.
    std::vector<uint64_t> Take(uint64_t reach) {
        std::vector<uint64_t> taken;
        for (uint64_t at = NextStartCode(m_uFrom, reach); at != gknNoStartCode;
             at = NextStartCode(m_uFrom, reach)) {
            taken.push_back(at);
            m_uFrom = at + 1;
        }
        return taken;
    }

    void Set(uint64_t position, uint8_t value) {
        *MutableAt(position) = value;
        Rewritten(position, position + 1);
    }

private:
    boolean_t Parse() override { return TRUE; }

    uint64_t m_uFrom = 0;
};

TEST(MuxSource, NotesEveryPrefixOnceWhateverThePiecesAndTheConsuming) {
    Bytes input(256 << 10);
    std::mt19937 random(5);
    for (uint8_t& byte : input) {
        const uint32_t draw = std::uniform_int_distribution<uint32_t>(0, 7)(random);
        byte = draw < 5 ? 0 : draw == 7 ? 0xB3 : 1;
    }
    std::vector<uint64_t> prefixes;
    for (size_t at = 0; at + 3 <= input.size(); ++at) {
        if (input[at] == 0 && input[at + 1] == 0 && input[at + 2] == 1)
            prefixes.push_back(at);
    }
    // A parser that wants its header after the prefix leaves the last few for later.
    constexpr uint64_t reach = 12;
    for (const size_t pieceMax : {1u, 3u, 100u, 64u << 10}) {
        SCOPED_TRACE(pieceMax);
        PrefixSource source;
        size_t next = 0;
        for (size_t appended = 0; appended < input.size();) {
            const size_t piece =
                std::min(std::uniform_int_distribution<size_t>(1, pieceMax)(random),
                         input.size() - appended);
            ASSERT_TRUE(source.Append({input.data() + appended, piece}));
            appended += piece;
            for (const uint64_t prefix : source.Take(reach)) {
                ASSERT_LT(next, prefixes.size());
                ASSERT_EQ(prefix, prefixes[next++]);
            }
            ASSERT_TRUE(next == prefixes.size() || prefixes[next] + reach > appended)
                << "after " << appended << " bytes, " << prefixes[next] << " is held";
            source.Consume(
                std::uniform_int_distribution<uint64_t>(0, appended - source.Position())(random));
        }
    }
}

// Bytes that change after they are noted count as they are now, but not where they were taken.
TEST(MuxSource, NotesThePrefixesThatARewriteMakesOrBreaks) {
    struct trCase {
        const char* name;
        size_t at;
        uint8_t value;
        bool takenBefore;                // whether the parser has gone past all of them
        std::vector<uint64_t> prefixes;  // taken all in all
    };
    // Of the bytes 07 00 00 07 00 00 01 07 00 00 01 07.
    const trCase cases[] = {
        {"a prefix made", 3, 0x01, false, {1, 4, 8}},
        {"a prefix broken", 6, 0x07, false, {8}},
        {"a prefix broken in its middle", 5, 0x01, false, {8}},
        {"nothing changed", 0, 0x07, false, {4, 8}},
        {"a prefix broken after it was taken", 9, 0x07, true, {4, 8}},
        {"a prefix made before where the parser is", 3, 0x01, true, {4, 8}},
    };
    for (const trCase& each : cases) {
        SCOPED_TRACE(each.name);
        PrefixSource source;
        ASSERT_TRUE(source.Append(Bytes{7, 0, 0, 7, 0, 0, 1, 7, 0, 0, 1, 7}));
        std::vector<uint64_t> taken;
        if (each.takenBefore)
            taken = source.Take(3);
        source.Set(each.at, each.value);
        const std::vector<uint64_t> now = source.Take(3);
        taken.insert(taken.end(), now.begin(), now.end());
        EXPECT_EQ(taken, each.prefixes);
    }
}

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
