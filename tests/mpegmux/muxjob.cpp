/*
 * Pushes elementary streams held in memory through the multiplexing engine round by round and
 * gathers what comes out, either as plain bytes or as a result judged by the checker. Inputs are
 * added first; each run then feeds them from their first byte, so one job can run again. The rest
 * builds synthetic video and audio with sizes the caller can predict.
 */
#include "mpegmux/muxjob.h"

#include <algorithm>
#include <sstream>

#include "common/ksbyteorder.h"
#include "support/errors.h"
#include "support/locations.h"
#include "support/pools.h"

MuxJob::MuxJob(KSCMPEGStream::teType type, uint32_t bufferSize)
    : m_uBufferSize(bufferSize), m_pOutput(KSCMPEGStreamSystem::NewByType(type, 2, bufferSize)) {
    // The engine gets bare pointers to streams that this object owns. It is declared last in the
    // class and so is destroyed first, before the streams it refers to.
    m_engine.AttachOut(m_pOutput.get(), nullptr);
}

KSCMPEGStreamElementarySettings& MuxJob::AddVideo(Bytes bytes) {
    return Add(KSCMPEGStream::keTypeVideo, std::move(bytes));
}

KSCMPEGStreamElementarySettings& MuxJob::AddAudio(Bytes bytes) {
    return Add(KSCMPEGStream::keTypeAudio, std::move(bytes));
}

void MuxJob::AddFixture(const std::string& name) {
    Add(name.ends_with(".mpv") ? KSCMPEGStream::keTypeVideo : KSCMPEGStream::keTypeAudio,
        ReadFile(Fixture(name)));
}

KSCMPEGStreamElementarySettings& MuxJob::Add(KSCMPEGStream::teType type, Bytes bytes) {
    auto* stream = KSCMPEGStreamElementary::NewByType(type, 2, m_uBufferSize);
    m_inputs.push_back({std::unique_ptr<KSCMPEGStreamElementary>(stream), std::move(bytes)});
    m_engine.AttachIn(stream, nullptr);
    return stream->GetElementarySettings();
}

std::optional<Bytes> MuxJob::Run() {
    // `config` is read anew between Close and Start, so a change to it counts from the next run.
    m_engine.Close();
    m_engine.Configure(config);
    for (const trInput& input : m_inputs)
        input.stream->Clear();
    if (!m_engine.Start())
        return std::nullopt;

    Bytes result;
    std::vector<size_t> fed(m_inputs.size());
    // `idle` counts rounds in a row that neither take input nor give output. A round that takes
    // input but gives nothing leaves it at 1, so ten further barren rounds bring it to 11 and the
    // loop throws rather than spin.
    for (int idle = 0; m_engine.IsMore();) {
        for (size_t i = 0; i < m_inputs.size(); ++i) {
            const auto& [stream, bytes] = m_inputs[i];
            if (KSCBuffer* buffer = stream->In(nullptr)) {
                fed[i] += buffer->CopyFrom(bytes.data() + fed[i], bytes.size() - fed[i]);
                idle = buffer->GetFullness() > 0 ? 0 : idle;
                buffer->MarkReady();
                // An empty input ends with its first buffer, as 0 equals 0.
                stream->SetEOS(fed[i] == bytes.size());
            }
        }
        if (!m_engine.Process()) {
            const teError error = LastError();
            // A failure has to last: a second call must fail with the same error.
            EXPECT_FAILS(m_engine.Process(), error);
            return std::nullopt;
        }
        const Bytes part = TakeAll(*m_pOutput);
        result.insert(result.end(), part.begin(), part.end());
        idle = part.empty() ? idle + 1 : 0;
        if (idle > 10)
            throw std::runtime_error("the engine hangs");
    }
    return result;
}

CheckedFile MuxJob::RunAndCheck() {
    const std::optional<Bytes> result = Run();
    if (!result)
        throw std::runtime_error(LastMessage());
    output = *result;
    CheckedFile file = CheckFile(output);
    EXPECT_EQ(file.syntaxFaults, "");
    EXPECT_EQ(file.modelFaults, "");
    EXPECT_EQ(file.streams.size(), m_inputs.size());
    for (const trInput& input : m_inputs) {
        EXPECT_TRUE(std::any_of(file.streams.begin(), file.streams.end(), [&](const auto& stream) {
            return stream.second.data == input.bytes;
        }));
    }
    return file;
}

namespace {

// Returns a reference into `file`, which must outlive it.
const CheckedStream& FirstOf(const CheckedFile& file, bool video) {
    for (const auto& [id, stream] : file.streams) {
        if ((stream.streamID >= 0xE0) == video)
            return stream;
    }
    throw std::runtime_error("no such stream");
}

// A start code, and fields of a width and a value.
void AppendHeader(Bytes& bytes, uint32_t code,
                  std::initializer_list<std::pair<uint32_t, uint32_t>> fields) {
    uint8_t header[16];
    KSCBitWriter bits(header);
    bits.Write(32, 0x100 + code);
    for (const auto& [width, value] : fields)
        bits.Write(width, value);
    bytes.insert(bytes.end(), header, header + bits.BytesWritten());
}

}  // namespace

const CheckedStream& VideoOf(const CheckedFile& file) {
    return FirstOf(file, true);
}

const CheckedStream& AudioOf(const CheckedFile& file) {
    return FirstOf(file, false);
}

Bytes MadeUpVideo::Make() const {
    Bytes bytes;
    for (uint32_t group = 0; group < repeat; ++group) {
        // The first picture of a group is measured from the sequence header, so its size includes
        // the headers before it; later ones are measured from their own picture header.
        size_t begin = bytes.size();
        // The rate is in units of 400 bit/s and the buffer in units of 2048 bytes: by default 5000
        // and 112.
        AppendHeader(bytes, 0xB3,
                     {{12, 720},
                      {12, 576},
                      {4, 2},
                      {4, rateCode},
                      {18, bitRate ? bitRate / 400 : 0x3FFFF},
                      {1, 1},
                      {10, vbvSize / 2048},
                      {3, 0}});
        AppendHeader(bytes, 0xB5,
                     {{4, 1},
                      {8, 0x48},
                      {1, progressive},
                      {2, 1},
                      {16, 0},
                      {1, 1},
                      {8, 0},
                      {1, lowDelay},
                      {7, 0}});
        AppendHeader(bytes, 0xB8, {{27, 0x2000}});
        std::istringstream words(pictures);
        for (std::string word; words >> word; begin = bytes.size()) {
            const auto has = [&word](char letter) {
                return word.find(letter) != std::string::npos;
            };
            AppendHeader(bytes, 0x00,
                         {{10, 0},
                          {3, has('I')   ? 1
                              : has('P') ? 2
                                         : 3},
                          {16, bitRate ? 20000 : 0xFFFF},
                          {11, 0x7F8}});
            AppendHeader(bytes, 0xB5,
                         {{4, 8},
                          {16, 0xFFFF},
                          {2, 0},
                          {2, has('f') ? 1 : 3},
                          {1, has('t')},
                          {5, 0},
                          {1, has('r')},
                          {3, 6}});
            AppendHeader(bytes, 0x01, {});
            // Fills up to the exact size, which must exceed the headers, or resize would cut them.
            // "I P+" with sizes 1000 and 3000 makes 4000 bytes a group. The filler has no zero
            // byte and so holds no start code.
            bytes.resize(begin + (has('+') ? largeSize : size), 0x55);
        }
    }
    AppendHeader(bytes, 0xB7, {});
    return bytes;
}

Bytes MadeUpAudio(uint32_t header, size_t frameSize, size_t frames) {
    Bytes bytes(frameSize * frames);
    // Only the first four bytes of each frame are set, so a frame needs at least that many; the
    // rest stay 0.
    for (size_t at = 0; at < bytes.size(); at += frameSize)
        kclStoreBE32(&bytes[at], header);
    return bytes;
}
