/*
 * Drives the start-code reader over small files built byte by byte. Walk opens such bytes at their
 * first start code and steps from code to code, while the dispatch tests run the callback loop, in
 * which a code must be dispatched once, and only once, before the next is sought. The callbacks
 * log what they are given; the header tests check the parsed fields and also what the open file
 * remembers, such as the streams that a system header lists.
 */
#include "common/ksmpgfile.h"

#include <gtest/gtest.h>

#include "common/ksmpginfo.h"
#include "mpegparse/routing.h"

namespace {

using namespace routing;

// A walk over the bytes, at their first start code.
struct Walk {
    explicit Walk(const Bytes& bytes)
        : file(kclMPEGFileOpen(folder.Write("file", bytes).c_str(), 0, 0)) {}
    ~Walk() { kclSFileClose(file); }

    bool Next() { return kclSFileSCNext(file, 1000) && kclSFileSCMore(file); }

    // Declared before `file`, whose initialiser writes into this folder: members are built in this
    // order and destroyed in reverse.
    const TempDir folder;
    _trKCLSFile* const file;
};

// A rate bound of 3528, two audio streams, one video stream, and the CSPS and audio lock flags.
Bytes SystemHeader(const Bytes& entries) {
    // 0x09 is 000010 0 1: two audio streams, not fixed, CSPS. 0xA1 is 1 0 1 00001: audio locked,
    // video not, a marker bit, one video stream.
    return Packet(0xBB, Join({{0x80, 0x1B, 0x91, 0x09, 0xA1, 0xFF}, entries}));
}

TEST(FileWalk, DispatchesUpToThePackLimitAndFindsTheSequence) {
    static std::vector<uint32_t> seen;
    seen.clear();
    const trMPEGSCCallbacks callbacks{
        .packDone = [](_trKCLSFile*, uint32_t start,
                       uint32_t end) { return seen.push_back(end - start), TRUE; },
        .pack = [](_trKCLSFile* file) { return kclMPEGPackHeaderGet(file, nullptr); },
        .skip = [](_trKCLSFile*, uint32_t start) { return seen.push_back(start), TRUE; },
    };
    const TempDir folder;
    // The second start code straddles the end of the reader's buffer.
    const std::string path =
        folder.Write("file", Join({Pack1(0, 1),
                                   Bytes(32754, 7),
                                   Pack1(1, 1),
                                   Pack1(2, 1),
                                   SequenceHeader(),
                                   {0, 0, 1, 0, 0, 0x0F, 0xFF, 0xF8, 0, 0, 1, 0, 0}}));
    _trKCLSFile* file = kclMPEGFileOpen(path.c_str(), 0, 0);
    ASSERT_OK(file);
    EXPECT_FAILS(kclMPEGFileSCNext(file), keErrorWrongState);
    kclMPEGFilePacksLimit(file, 2);
    while (kclMPEGFileSCMore(file) && kclMPEGFileSCDispatch(file, &callbacks) &&
           kclMPEGFileSCNext(file)) {
    }
    // First comes the skip callback's offset of the filler, just behind the 12-byte pack header.
    // Then come two pack lengths: 32766 from offset 0 to the second pack, and 12 from there to the
    // third, where the limit of 2 ends the loop.
    EXPECT_EQ(seen, (std::vector<uint32_t>{12, 32766, 12}));

    kclMPEGFilePacksLimit(file, 0);
    // The sequence header is at 32790. The scan stops at 32778, at the pack directly before it,
    // and passes by the pack at 32766.
    EXPECT_OK(kclSFileOffsetSet(file, 32000) && kclMPEGPackSequenceScan(file, 5000));
    EXPECT_EQ(kclSFileOffsetGet(file), 32778u);
    // The picture start code at 32810 has a single byte after it, so its header runs into the end
    // of the file.
    EXPECT_OK(kclSFileOffsetSet(file, 32810) && kclSFileSCNext(file, 4));
    EXPECT_FAILS(kclMPEGPictureHeaderGet(file, nullptr), keErrorRead);
    EXPECT_OK(kclSFileClose(file));
}

TEST(FileWalk, OpensOnlyWithAStartCodeInTheFirstMebibyte) {
    // All four bytes of the code must lie within the first mebibyte: behind 2^20 - 4 bytes the
    // code just fits, one byte later it does not.
    EXPECT_OK(Walk(Join({Bytes((1 << 20) - 4, 7), SequenceEnd()})).file);
    EXPECT_FAILS(Walk(Join({Bytes((1 << 20) - 3, 7), SequenceEnd()})).file, keErrorSyntax);
    EXPECT_FAILS(Walk({7, 0, 0, 1}).file, keErrorSyntax);
}

// The mark is a template argument, so each instance is a plain function that captures nothing. The
// string it appends to is reached through walk.value, which must be set before the first dispatch.
template <char Mark, boolean_t Answer = TRUE>
boolean_t Note(_trKCLSFile* file) {
    reinterpret_cast<std::string*>(file->walk.value)->push_back(Mark);
    return Answer;
}

TEST(FileWalk, GivesEachCodeToItsCallbackAndThenReportsTheEndOfTheData) {
    trMPEGSCCallbacks callbacks{
        .pack = Note<'K'>,
        .packet = Note<'T'>,
        .slice = Note<'s'>,
        .group = Note<'G'>,
        .picture = Note<'P'>,
        .sequence = Note<'S'>,
        .systemHeader = Note<'H'>,
        .skip = [](_trKCLSFile* file, uint32_t) { return Note<'-'>(file); },
        .end = Note<'E'>,
        .other = Note<'o'>,
        .endOfData = Note<'.'>,
        .userData = Note<'U'>,
    };
    Bytes bytes;
    // These include both ends of the slice range, 0x01 and 0xAF, and of the packet range, 0xBC and
    // 0xFF. 0xB0 and 0xB7 have no callback of their own and go to `other`; the two sevens at the
    // end give the '-'.
    for (const uint8_t code :
         {0x00, 0x01, 0xAF, 0xB0, 0xB2, 0xB3, 0xB7, 0xB8, 0xBA, 0xBB, 0xBC, 0xFF, 0xB9})
        bytes = Join({bytes, {0, 0, 1, code}});
    Walk walk(Join({bytes, {7, 7}}));
    std::string calls;
    walk.file->walk.value = reinterpret_cast<uintptr_t>(&calls);

    while (kclMPEGFileSCMore(walk.file)) {
        ASSERT_OK(kclMPEGFileSCDispatch(walk.file, &callbacks));
        EXPECT_FAILS(kclMPEGFileSCDispatch(walk.file, &callbacks), keErrorWrongState);
        ASSERT_OK(kclMPEGFileSCNext(walk.file));
    }
    // With no code left, a dispatch calls endOfData, and that callback's answer becomes the
    // result, as the FALSE below shows.
    EXPECT_OK(kclMPEGFileSCDispatch(walk.file, &callbacks));
    EXPECT_EQ(calls, "PssoUSoGKHTTE-.");
    EXPECT_EQ(kclMPEGPackGet(walk.file), 1u);

    callbacks.endOfData = Note<'.', FALSE>;
    EXPECT_FALSE(kclMPEGFileSCDispatch(walk.file, &callbacks));
}

TEST(FileHeaders, ASystemHeaderGivesPacketsTheirIndex) {
    // Buffer sizes are 32 * 128 = 4096 and 46 * 1024 = 47104. Stream 0xC1 is not listed, so its
    // packet gets index 0xFF. The last packet claims 9 bytes but only 2 follow.
    Walk walk(Join({SystemHeader({0xC0, 0xC0, 32, 0xE0, 0xE0, 46}),
                    Packet(gknVideo, {0x0F}),
                    Packet(0xC1, {0x0F}),
                    {0, 0, 1, gknVideo, 0, 9, 0x21, 0}}));
    trMPEGSystemHeader header;
    ASSERT_OK(kclMPEGSystemHeaderGet(walk.file, &header));
    EXPECT_EQ(std::tuple(header.rateBound, header.audioBound, header.videoBound),
              std::tuple(3528u, 2, 1));
    EXPECT_TRUE(!header.fixed && header.csps && header.audioLock && !header.videoLock);

    trMPEGStreamEntry entry;
    ASSERT_OK(kclMPEGFileStreamGet(walk.file, 0, &entry));
    EXPECT_EQ(entry.stdBufferSize, 4096u);
    ASSERT_OK(kclMPEGFileStreamGet(walk.file, 1, &entry));
    EXPECT_EQ(entry.stdBufferSize, 47104u);
    EXPECT_FAILS(kclMPEGFileStreamGet(walk.file, 2, &entry), keErrorInvalid);

    trMPEGPacketHeader packet;
    for (const int index : {1, 0xFF}) {
        ASSERT_OK(walk.Next() && kclMPEGPacketHeaderGet(walk.file, &packet));
        EXPECT_EQ(packet.streamIndex, index);
    }
    ASSERT_OK(walk.Next());
    EXPECT_FAILS(kclMPEGPacketHeaderGet(walk.file, &packet), keErrorRead);
}

TEST(FileHeaders, RefusesAMalformedSystemHeader) {
    const Bytes entry = {0xC0, 0xC0, 32};
    // Entries are read on while the next byte has its top bit set, which is why a 0 follows most
    // of these headers. In "too short" the second entry lies beyond the stated length and is still
    // counted before the mismatch is reported: streams read ahead of the fault are kept.
    const struct {
        const char* what;
        Bytes bytes;
        teError error;
        uint32_t streamsKept;
    } cases[] = {
        {"nine streams", Join({SystemHeader(Repeated(entry, 9)), {0}}), keErrorInvalid, 8},
        {"no marker", Join({SystemHeader({0xC0, 0x80, 32}), {0}}), keErrorInvalid, 0},
        {"too long", Join({SystemHeader(Join({entry, {0}})), {0}}), keErrorInvalid, 1},
        {"too short", Join({SystemHeader(entry), entry, {0}}), keErrorInvalid, 2},
        {"cut", Packet(0xBB, {0x80}), keErrorRead, 0},
    };
    for (const auto& [what, bytes, error, streamsKept] : cases) {
        SCOPED_TRACE(what);
        const Walk walk(bytes);
        EXPECT_FAILS(kclMPEGSystemHeaderGet(walk.file, nullptr), error);
        EXPECT_EQ(kclMPEGFileTotalStreamsGet(walk.file), streamsKept);
    }
}

TEST(FileHeaders, ReadsTheFieldsOfVideoHeaders) {
    // An intra matrix that begins with a one, and no other matrix.
    Bytes sequenceBytes = Join({SequenceHeader(), Bytes(64, 0x10)});
    // Bit 1 is the flag for the intra matrix and bit 0 is already the first bit of that matrix.
    // The 64 bytes after it hold the other 511 bits and then a 0, the flag for the second matrix.
    sequenceBytes[11] |= 0b11;
    // 13:27:45;22, dropping frames and closed.
    const Bytes groupBytes = {0, 0, 1, 0xB8, 0xB5, 0xBD, 0xAB, 0x40};
    // A B picture whose f_codes are 2 and 5, and then 200 times nine ones.
    const Bytes pictureBytes =
        Join({{0, 0, 1, 0, 0x01, 0x58, 0x00, 0x3D, 0x2F}, Bytes(224, 0xFF), {0xF8}});
    Walk walk(Join({sequenceBytes, groupBytes, pictureBytes}));

    trMPEGSequenceHeader sequence;
    ASSERT_OK(kclMPEGSequenceHeaderGet(walk.file, &sequence));
    EXPECT_EQ(std::tuple(sequence.verticalSize, sequence.pictureRate, sequence.vbvBufferSize),
              std::tuple(48, 3u, 20));
    EXPECT_TRUE(sequence.loadIntraMatrix && !sequence.loadNonIntraMatrix);

    trMPEGGOPHeader group;
    ASSERT_OK(walk.Next() && kclMPEGGOPHeaderGet(walk.file, &group));
    EXPECT_EQ(std::tuple(group.hours, group.minutes, group.seconds, group.pictures),
              std::tuple(13, 27, 45, 22));
    EXPECT_TRUE(group.dropFrame && group.closed && !group.brokenLink);

    trMPEGPictureHeader picture;
    ASSERT_OK(walk.Next() && kclMPEGPictureHeaderGet(walk.file, &picture));
    EXPECT_EQ(std::tuple(picture.temporalReference, picture.codingType, picture.vbvDelay),
              std::tuple(5, 3u, 7));
    EXPECT_TRUE(picture.fullPelForward && !picture.fullPelBackward);
    EXPECT_EQ(std::tuple(picture.forwardFCode, picture.backwardFCode), std::tuple(2u, 5u));
    // 0x2F ends in 3 ones, the 224 bytes add 1792 and 0xF8 adds 5: 1800 = 200 * 9. Each nine is a
    // set flag and a byte 0xFF, and the 0 that follows ends the list.
    EXPECT_EQ(picture.extraCount, 200);
    EXPECT_EQ(picture.extra.back(), 0xFF);
}

}  // namespace
