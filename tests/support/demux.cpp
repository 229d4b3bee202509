/*
 * Runs whole files through the library's demultiplexer or analyzer and collects the results in
 * memory. Library errors become test failures or part of the returned analysis.
 */
#include "support/demux.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/ksanalyzer.h"
#include "common/ksdemux.h"
#include "common/ksextract.h"
#include "support/errors.h"
#include "support/pools.h"

StreamBytes Demultiplex(const std::string& path, uint32_t bufferSize, LeftOut* leftOut) {
    const std::unique_ptr<KSCMPEGStream> stream(kscNewByAutoDetect(path.c_str(), 4, bufferSize));
    KSCMPEGStreamSystem* input = KSCMPEGStreamSystem::TypeSafeDownCast(stream.get());
    if (!input) {
        ADD_FAILURE() << path << " is no multiplex. " << LastMessage();
        return {};
    }
    if (leftOut)
        leftOut->extracted = input->GetSystemSettings().GetStreamsLeftOut();

    // Declared before the demultiplexer and so destroyed after it, which keeps the attached
    // streams alive as long as it exists.
    std::vector<std::unique_ptr<KSCMPEGStreamElementary>> outputs;
    KSCMPEGDemultiplexer demultiplexer;
    EXPECT_OK(demultiplexer.AttachIn(input, new KSCFileBinary(path.c_str())));
    for (const auto& settings : input->GetSystemSettings().GetSettingsList()) {
        outputs.emplace_back(KSCMPEGStreamElementary::NewBySettings(*settings, 2, 32768));
        EXPECT_OK(demultiplexer.AttachOut(outputs.back().get(), nullptr));
    }

    StreamBytes streams;
    // The outputs are emptied at each step before the end is tested, so the bytes of the last step
    // are collected too.
    EXPECT_OK(StepUntil({&demultiplexer}, [&] {
        for (const auto& output : outputs) {
            const Bytes more = TakeAll(*output);
            // Creates the entry even when there are no bytes yet, so a stream without data still
            // appears in the result, as an empty one.
            Bytes& all = streams[demultiplexer.GetStreamIndex(output.get())];
            all.insert(all.end(), more.begin(), more.end());
        }
        return !demultiplexer.IsMore();
    }));
    if (leftOut)
        leftOut->demultiplexed = demultiplexer.GetStreamsLeftOut();
    return streams;
}

Analysis Analyze(const std::string& path) {
    const std::unique_ptr<KSCMPEGStream> stream(kscNewByAutoDetect(path.c_str(), 4, 32768));
    if (stream)
        return Analyze(path, *stream);
    ADD_FAILURE() << path << " is not recognised. " << LastMessage();
    return {keErrorStreamType, {}, {}};
}

Analysis Analyze(const std::string& path, KSCMPEGStream& stream) {
    char* dump = nullptr;
    size_t size = 0;
    FILE* dumpFile = open_memstream(&dump, &size);

    Analysis result;
    KSCMPEGStreamAnalyzer analyzer;
    analyzer.EnableVerify(TRUE);
    analyzer.SetDumpFile(dumpFile);
    EXPECT_OK(analyzer.AttachIn(&stream, new KSCFileBinary(path.c_str())));
    // Forgets earlier errors, so that the code read after a failed run belongs to that run.
    ResetError();
    if (!RunToEnd({&analyzer})) {
        // A run can fail without leaving a code. It must not look like success, so it gets one
        // here.
        result.error = LastError() == keErrorNone ? keErrorUnexpected : LastError();
        result.text = LastExtra();
    }

    // The memory stream sets the pointer and size reliably only when flushed or closed, so closing
    // comes before the copy. The buffer is then the caller's to free.
    std::fclose(dumpFile);
    result.dump.assign(dump, size);
    std::free(dump);
    return result;
}
