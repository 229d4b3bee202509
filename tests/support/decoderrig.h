// What a test needs to play on a decoder: simulated time, a board, and the board's data files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>

#include "common/ksfilpro.h"
#include "mpeg2dec/ksmpgdec.h"
#include "sim/kssimclock.h"
#include "sim/kssimdecoder.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/join.h"

using BoardMessages = std::vector<KSCSimDecoder::trMessage>;

void PrintTo(const KSCSimDecoder::trMessage& message, std::ostream* out);

// A simulated decoder that fails the test if the host has broken its protocol.
class CheckedDecoderBoard : public KSCSimDecoder {
public:
    using KSCSimDecoder::KSCSimDecoder;
    ~CheckedDecoderBoard() override;

    // The messages since the last call, without the data announcements and the questions.
    BoardMessages TakeCommands();
    // Only those with these ids, questions too.
    BoardMessages TakeCommands(const std::set<uint32_t>& ids);

    // How often the message came since they were last taken or cleared.
    size_t Count(uint32_t id) const;
};

// Make it before the decoder, which it must outlive. The decoder's environment variable names
// `home` meanwhile, and the files in `home/sys` are the test's to change.
class DecoderRig {
public:
    explicit DecoderRig(uint32_t slot = 1, KSCProduct::tkeType product = KSCProduct::keTypeM2D,
                        uint32_t revision = 0);

    Bytes DataFile(const std::string& name) const { return ReadFile(home.Path("sys/" + name)); }

    KSCSimClock clock;
    TempDir home;
    CheckedDecoderBoard board;
    const ScopedVariable homeVariable;
};

// A file as the decoder's next input: a stream with the detected settings, and its reader.
class DecoderInput {
public:
    DecoderInput(KSCMPEGDecoder& decoder, const std::string& path, uint32_t bufferCount = 16,
                 uint32_t bufferSize = 32768);

    std::unique_ptr<KSCMPEGStream> stream;
    KSCFileProcessor reader;
};

Bytes Slice(const Bytes& bytes, size_t from, size_t count);

// The bytes as an unannounced stream reaches the board: with zeros up to a whole word.
Bytes WordPadded(Bytes bytes);

// Says where two long byte strings part, in place of printing them.
testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected);
