// Whole runs whose files let them down: each must end, and with the error that says why.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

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

// How the files are read and written. The demultiplexer cannot spool, and the files that a
// processor opens and creates itself are always asynchronous.
enum class Way { kSynchronous, kAsynchronous, kSpooled };

struct Files {
    Way way;
    std::string folder;  // for the spool
    std::string input;
    std::string output;
    unsigned long long inputStart = 0;
    unsigned long long outputStart = 0;
    std::function<void()> afterFirstStep = [] {};
};

// The rest of `Run` for a started processor, which is closed after a failure too, as an
// application does. One that hangs fails the test.
template <class Processor>
bool Finish(Processor& processor, const Files& files) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto fail = [&] {
        processor.Close();
        return false;
    };
    if (!processor.Process())
        return fail();
    files.afterFirstStep();
    while (processor.IsMore()) {
        if (!processor.Process())
            return fail();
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
    reader.EnableAsyncIO(files.way == Way::kAsynchronous);
    writer.EnableAsyncIO(files.way == Way::kAsynchronous);
    if (files.way == Way::kSpooled) {
        // Every buffer goes through the spool.
        writer.EnableSpooling();
        writer.SetSpoolingDirectory(files.folder.c_str());
        writer.SetSpoolingThreshold(0);
        writer.SetSpoolingBuffers(2, gknBufferSize);
    }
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

// Runs a processor on files of its own, which it opens and creates as an application would;
// `create` creates the output.
bool RunOnOwnFiles(KSTKCMPEGStreamProcessor& processor, const Files& files,
                   const std::function<bool()>& create) {
    if (files.way == Way::kSpooled) {
        // As soon as anything waits for the file, it goes to the spool.
        processor.EnableSpooling();
        EXPECT_OK(processor.SetSpoolingDirectory(files.folder.c_str()));
        processor.SetSpoolingThreshold(1);
        processor.SetSpoolingBuffers(2, gknBufferSize);
    }
    EXPECT_OK(create());
    if (!files.input.empty()) {
        EXPECT_OK(processor.Open(files.input.c_str(), gknBufferCount, gknBufferSize));
    }
    EXPECT_OK(processor.Start());
    return Finish(processor, files);
}

bool Split(const Files& files) {
    KSTKCMPEGStreamSplitter splitter;
    EXPECT_OK(splitter.AttachIn(keStreamMPEG1System, gknBufferCount, gknBufferSize) &&
              splitter.AttachOut(keStreamMPEG1System, gknBufferCount, gknBufferSize));
    return RunBetween(splitter, files);
}

bool SplitOwnFiles(const Files& files) {
    KSTKCMPEGStreamSplitter splitter;
    return RunOnOwnFiles(splitter, files, [&] {
        return splitter.Create(files.output.c_str(), gknBufferCount, gknBufferSize);
    });
}

bool Multiplex(const Files& files) {
    KSTKCMPEGMultiplexer multiplexer(keStreamMPEG2Program);
    EXPECT_OK(multiplexer.AttachIn(keStreamVideo, gknBufferCount, gknBufferSize) &&
              multiplexer.AttachOut(keStreamMPEG2Program, gknBufferCount, gknBufferSize));
    return RunBetween(multiplexer, files);
}

bool MultiplexOwnFiles(const Files& files) {
    KSTKCMPEGMultiplexer multiplexer(keStreamMPEG2Program);
    return RunOnOwnFiles(multiplexer, files, [&] {
        return multiplexer.Create(files.output.c_str(), gknBufferCount, gknBufferSize);
    });
}

// The board's output, as a whole system stream.
KSTKCMPEGStreamMPEG1SystemSettings EncodedSettings() {
    KSTKCMPEGStreamMPEG1SystemSettings settings({}, {});
    settings.SetBitRate(settings.CalculateMuxRateMin());
    return settings;
}

constexpr unsigned int gknEncodedFrames = 25;

bool Encode(const Files& files) {
    const EncoderBoardRig<> rig(2);
    KSTKCMPEGStreamMPEG1SystemSettings settings = EncodedSettings();
    KSTKCMPEG2Encoder encoder;
    EXPECT_OK(encoder.AttachOut(&settings, 16, 32768) && encoder.SetStopFrame(gknEncodedFrames));
    return RunBetween(encoder, files);
}

bool EncodeOwnFile(const Files& files) {
    const EncoderBoardRig<> rig(2);
    const KSTKCMPEGStreamMPEG1SystemSettings settings = EncodedSettings();
    KSTKCMPEG2Encoder encoder;
    return RunOnOwnFiles(encoder, files, [&] {
        return encoder.CreateBySettings(files.output.c_str(), &settings, 16, 32768) &&
               encoder.SetStopFrame(gknEncodedFrames);
    });
}

// The demultiplexer has its files in its own slots, which is the other way to feed and drain a
// pool.
bool Demultiplex(const Files& files) {
    const auto newFile = [&](const std::string& path) {
        return files.way == Way::kAsynchronous ? new KSCFileBinaryAsync(path.c_str())
                                               : new KSCFileBinary(path.c_str());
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
    std::vector<Way> ways;
    bool seeks;  // whether the run can start its files elsewhere, and so near the limit
};

const Way gkaAllWays[] = {Way::kSynchronous, Way::kAsynchronous, Way::kSpooled};

const Job gkaJobs[] = {
    {"Split", Split, "vcd.m1s", {std::begin(gkaAllWays), std::end(gkaAllWays)}, true},
    {"SplitOwnFiles", SplitOwnFiles, "vcd.m1s", {Way::kAsynchronous, Way::kSpooled}, false},
    {"Demultiplex", Demultiplex, "vcd.m1s", {Way::kSynchronous, Way::kAsynchronous}, true},
    {"Multiplex", Multiplex, "mpeg1.mpv", {std::begin(gkaAllWays), std::end(gkaAllWays)}, true},
    {"MultiplexOwnFiles",
     MultiplexOwnFiles,
     "mpeg1.mpv",
     {Way::kAsynchronous, Way::kSpooled},
     false},
    {"Encode", Encode, nullptr, {std::begin(gkaAllWays), std::end(gkaAllWays)}, true},
    {"EncodeOwnFile", EncodeOwnFile, nullptr, {Way::kAsynchronous, Way::kSpooled}, false},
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
    bool atLimit;
    void (*arrange)(Files&);
    teError error;
    const char* reason;  // in the message, after the name of the file
} gkaFaults[] = {
    {"none", false, false, [](Files&) {}, keErrorNone, ""},
    {"full disk", false, false, [](Files& files) { files.output = "/dev/full"; }, keErrorWrite,
     "No space left on device"},
    {"output at 2 GiB", false, true, [](Files& files) { files.outputStart = gknNearLimit; },
     keErrorSeek, "2 GiB"},
    {"input shrinks", true, false, ShrinkInput, keErrorRead, "shorter"},
    {"input at 2 GiB", true, true, MoveInputToLimit, keErrorSeek, "2 GiB"},
};

std::vector<std::pair<size_t, Way>> JobsAndWays() {
    std::vector<std::pair<size_t, Way>> all;
    for (size_t job = 0; job < std::size(gkaJobs); ++job) {
        for (const Way way : gkaJobs[job].ways)
            all.emplace_back(job, way);
    }
    return all;
}

class WholeRun : public testing::TestWithParam<std::pair<size_t, Way>> {};

std::string NameOf(const testing::TestParamInfo<std::pair<size_t, Way>>& each) {
    static const char* const kaWayNames[] = {"Synchronous", "Asynchronous", "Spooled"};
    return std::string(gkaJobs[each.param.first].name) +
           kaWayNames[static_cast<int>(each.param.second)];
}

INSTANTIATE_TEST_SUITE_P(, WholeRun, testing::ValuesIn(JobsAndWays()), NameOf);

TEST_P(WholeRun, EndsWithTheErrorOfItsFile) {
    const Job& job = gkaJobs[GetParam().first];
    for (const auto& fault : gkaFaults) {
        if ((fault.ofInput && !job.fixture) || (fault.atLimit && !job.seeks))
            continue;
        SCOPED_TRACE(fault.name);
        const TempDir folder;
        Files files = {GetParam().second, folder.Path(),
                       job.fixture ? folder.Write("in", ReadFile(Fixture(job.fixture))) : "",
                       folder.Path("out")};
        fault.arrange(files);

        ResetError();
        EXPECT_EQ(job.run(files), fault.error == keErrorNone) << LastMessage();
        EXPECT_EQ(LastError(), fault.error) << LastMessage();
        if (fault.error != keErrorNone) {
            const std::string& file = fault.ofInput ? files.input : files.output;
            EXPECT_THAT(LastMessage(), testing::HasSubstr("(file <" + file + ">): "));
            EXPECT_THAT(LastMessage(), testing::HasSubstr(fault.reason));
        }
    }
}

}  // namespace
