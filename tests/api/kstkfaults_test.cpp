// Whole runs whose files let them down: each must end, and with the error that says why.
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/ksdemux.h"
#include "common/ksextract.h"
#include "common/ksfilasync.h"
#include "support/encoderboard.h"
#include "support/errors.h"
#include "support/locations.h"
#include "support/toolkit.h"

namespace {

// Every stream here is many times as long as its buffers and as the way to the limit.
constexpr unsigned int gknBufferCount = 4;
constexpr unsigned int gknBufferSize = 4096;
constexpr unsigned long long gknNearLimit = (1ULL << 31) - 10'000;

struct Files {
    bool async;
    std::string input;
    std::string output;
    unsigned long long inputStart = 0;
    unsigned long long outputStart = 0;
    std::function<void()> afterFirstStep = [] {};
};

// The rest of `Run` for a started processor. One that hangs fails the test.
template <class Processor>
bool Finish(Processor& processor, const Files& files) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    if (!processor.Process())
        return false;
    files.afterFirstStep();
    while (processor.IsMore()) {
        if (!processor.Process())
            return false;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the run does not end";
            return false;
        }
    }
    return processor.Close();
}

// Runs a processor that has an output, and at most one input, between the files.
bool RunBetween(KSTKCMPEGStreamProcessor& processor, const Files& files) {
    KSTKCMPEGFileProcessor reader, writer;
    reader.EnableAsyncIO(files.async);
    writer.EnableAsyncIO(files.async);
    KSTKCProcessorManager all;
    if (KSTKCMPEGStream* input = processor.GetInputStream()) {
        EXPECT_OK(reader.OpenFile(files.input.c_str()) && reader.AttachOut(input) &&
                  all.Add(&reader));
    }
    EXPECT_OK(writer.CreateFile(files.output.c_str()) &&
              writer.AttachIn(processor.GetOutputStream()));
    EXPECT_OK(all.Add(&processor) && all.Add(&writer) && all.Start());
    EXPECT_OK(reader.Seek(files.inputStart) && writer.Seek(files.outputStart));
    return Finish(all, files);
}

bool Split(const Files& files) {
    KSTKCMPEGStreamSplitter splitter;
    EXPECT_OK(splitter.AttachIn(keStreamMPEG1System, gknBufferCount, gknBufferSize) &&
              splitter.AttachOut(keStreamMPEG1System, gknBufferCount, gknBufferSize));
    return RunBetween(splitter, files);
}

bool Multiplex(const Files& files) {
    KSTKCMPEGMultiplexer multiplexer(keStreamMPEG2Program);
    EXPECT_OK(multiplexer.AttachIn(keStreamVideo, gknBufferCount, gknBufferSize) &&
              multiplexer.AttachOut(keStreamMPEG2Program, gknBufferCount, gknBufferSize));
    return RunBetween(multiplexer, files);
}

bool Encode(const Files& files) {
    const EncoderBoardRig<> rig(2);
    KSTKCMPEGStreamMPEG1SystemSettings settings({}, {});
    settings.SetBitRate(settings.CalculateMuxRateMin());
    KSTKCMPEG2Encoder encoder;
    EXPECT_OK(encoder.AttachOut(&settings, 16, 32768) && encoder.SetStopFrame(25));
    return RunBetween(encoder, files);
}

// The demultiplexer has its files in its own slots, which is the other way to feed and drain a
// pool.
bool Demultiplex(const Files& files) {
    const auto newFile = [&](const std::string& path) {
        return files.async ? new KSCFileBinaryAsync(path.c_str()) : new KSCFileBinary(path.c_str());
    };
    const auto input =
        Own(kscNewByAutoDetect(Fixture("vcd.m1s").c_str(), gknBufferCount, gknBufferSize));
    KSCMPEGStreamVideo video(gknBufferCount, gknBufferSize);
    KSCMPEGDemultiplexer demultiplexer;
    KSCFileBinary* source = newFile(files.input);
    KSCFileBinary* target = newFile(files.output);
    EXPECT_OK(demultiplexer.AttachIn(input.get(), source) &&
              demultiplexer.AttachOut(&video, target));
    EXPECT_OK(demultiplexer.Start() && source->Seek(KSCUINT64(files.inputStart)) &&
              target->Seek(KSCUINT64(files.outputStart)));
    return Finish(demultiplexer, files);
}

struct Job {
    const char* name;
    bool (*run)(const Files&);
    const char* fixture;  // null for a run that reads no file
};

const Job gkaJobs[] = {
    {"Split", Split, "vcd.m1s"},
    {"Demultiplex", Demultiplex, "vcd.m1s"},
    {"Multiplex", Multiplex, "mpeg1.mpv"},
    {"Encode", Encode, nullptr},
};

void ShrinkInput(Files& files) {
    files.afterFirstStep = [path = files.input] {
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    };
}

// The hole before the stream takes no room on the disk.
void MoveInputToLimit(Files& files) {
    const std::string stream = ReadText(files.input);
    std::ofstream(files.input, std::ios::binary).seekp(gknNearLimit) << stream;
    files.inputStart = gknNearLimit;
}

const struct {
    const char* name;
    bool ofInput;
    void (*arrange)(Files&);
    teError error;
} gkaFaults[] = {
    {"none", false, [](Files&) {}, keErrorNone},
    {"full disk", false, [](Files& files) { files.output = "/dev/full"; }, keErrorWrite},
    {"output at 2 GiB", false, [](Files& files) { files.outputStart = gknNearLimit; }, keErrorSeek},
    {"input shrinks", true, ShrinkInput, keErrorRead},
    {"input at 2 GiB", true, MoveInputToLimit, keErrorSeek},
};

class WholeRun : public testing::TestWithParam<std::tuple<size_t, bool>> {};

INSTANTIATE_TEST_SUITE_P(, WholeRun,
                         testing::Combine(testing::Range<size_t>(0, std::size(gkaJobs)),
                                          testing::Bool()),
                         [](const auto& each) {
                             return std::string(gkaJobs[std::get<0>(each.param)].name) +
                                    (std::get<1>(each.param) ? "Asynchronous" : "Synchronous");
                         });

TEST_P(WholeRun, EndsWithTheErrorOfItsFile) {
    const Job& job = gkaJobs[std::get<0>(GetParam())];
    for (const auto& fault : gkaFaults) {
        if (fault.ofInput && !job.fixture)
            continue;
        SCOPED_TRACE(fault.name);
        const TempDir folder;
        Files files = {std::get<1>(GetParam()),
                       job.fixture ? folder.Write("in", ReadFile(Fixture(job.fixture))) : "",
                       folder.Path("out")};
        fault.arrange(files);

        ResetError();
        EXPECT_EQ(job.run(files), fault.error == keErrorNone) << LastMessage();
        EXPECT_EQ(LastError(), fault.error) << LastMessage();
    }
}

}  // namespace
