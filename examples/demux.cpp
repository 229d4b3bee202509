// Writes each video and audio stream of a system, program or transport stream to a file of its own.
#include <filesystem>
#include <memory>
#include <string>

#include "common/ksdemux.h"
#include "common/ksextract.h"
#include "example.h"

namespace {

// Small enough for the data to stay in the processor's cache from reading to writing.
constexpr uint32_t gknBufferCount = 2;
constexpr uint32_t gknBufferSize = 128 * 1024;

// The demultiplexer owns the stream and the file afterwards.
bool AddOutput(KSCMPEGDemultiplexer& demultiplexer, const KSCMPEGStreamSettings& settings,
               bool byPID, const std::string& folder) {
    std::unique_ptr<KSCMPEGStreamElementary> stream(
        KSCMPEGStreamElementary::NewBySettings(settings, gknBufferCount, gknBufferSize));
    if (!stream)
        return false;
    const KSCMPEGStreamElementarySettings& own = stream->GetElementarySettings();
    const std::string path =
        kclFormatString("%s/%x.%s", folder.c_str(), byPID ? own.GetPID() : own.GetStreamID(),
                        stream->HasVideo() ? "mpv" : "mpa");

    auto file = std::make_unique<KSCFileBinary>(path.c_str());
    if (!demultiplexer.AttachOut(stream.get(), file.get()))
        return false;
    file.release();
    stream.release()->SetAutoDelete(TRUE);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return Usage("demux FILE DIR");
    FindDataDirectory();

    const std::unique_ptr<KSCMPEGStream> stream(
        kscNewByAutoDetect(argv[1], gknBufferCount, gknBufferSize));
    KSCMPEGStreamSystem* input = KSCMPEGStreamSystem::TypeSafeDownCast(stream.get());
    if (!input)
        return Fail("The file holds no system, program or transport stream");

    // If the folder cannot be made, creating the files will say so.
    std::error_code ignored;
    std::filesystem::create_directories(argv[2], ignored);

    // A stream that is attached together with a file is read or written as the run goes along.
    KSCMPEGDemultiplexer demultiplexer;
    if (!demultiplexer.AttachIn(input, new KSCFileBinary(argv[1])))
        return Fail();
    const bool byPID = input->GetType() == KSCMPEGStream::keTypeMPEG2Transport;
    for (const auto& settings : input->GetSystemSettings().GetSettingsList()) {
        if (!AddOutput(demultiplexer, *settings, byPID, argv[2]))
            return Fail("The file has more streams than can be written at once");
    }
    return demultiplexer.Run() ? EXIT_SUCCESS : Fail();
}
