// Writes each video and audio stream of a system, program or transport stream to a file of its own.
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "common/ksdemux.h"
#include "common/ksextract.h"
#include "common/ksfilasync.h"
#include "example.h"

namespace {

constexpr const char* gkszUsage =
    "FILE DIR\n"
    "Writes each video and audio stream of FILE to a file of its own in DIR, which it makes:\n"
    "e0.mpv, c0.mpa and so on by stream id, or by PID for a transport stream.";

// The input is read on this thread, into buffers small enough for its bytes to stay in the
// processor's cache until they are sorted out. The outputs are written in the background, which
// takes as long as the rest together, so their pools have room for a few writes in flight.
constexpr uint32_t gknBufferCount = 2;
constexpr uint32_t gknOutputBufferCount = 4;
constexpr uint32_t gknBufferSize = 128 * 1024;

// The demultiplexer owns the stream and the file afterwards. Says why when it fails.
bool AddOutput(KSCMPEGDemultiplexer& demultiplexer, const KSCMPEGStreamSettings& settings,
               bool byPID, const char* input, const std::string& folder,
               std::deque<Output>& outputs) {
    std::unique_ptr<KSCMPEGStreamElementary> stream(
        KSCMPEGStreamElementary::NewBySettings(settings, gknOutputBufferCount, gknBufferSize));
    if (!stream) {
        FailOn(input, "The file has more streams than can be written at once");
        return false;
    }
    const KSCMPEGStreamElementarySettings& own = stream->GetElementarySettings();
    Output& output = outputs.emplace_back(kclFormatString("%s/%x.%s", folder.c_str(),
                                                          byPID ? own.GetPID() : own.GetStreamID(),
                                                          stream->HasVideo() ? "mpv" : "mpa"));
    const char* const inputs[] = {input};
    if (!output.Begin(inputs))
        return false;

    auto file = std::make_unique<KSCFileBinaryAsync>(output.Path());
    if (!demultiplexer.AttachOut(stream.get(), file.get())) {
        FailOn(output.Name());
        return false;
    }
    file.release();
    stream.release()->SetAutoDelete(TRUE);
    return true;
}

// What the run passed over, in the input as it was read, and in the part of it that the settings
// come from. What it wrote is whole all the same.
void TellPassedOver(const char* input, const KSCMPEGDemultiplexer& demultiplexer,
                    const KSCMPEGStreamSystemSettings& settings) {
    for (const trStreamLeftOut& stream : demultiplexer.GetStreamsLeftOut()) {
        const std::string why = kclStreamLeftOutWhy(stream);
        Tell(input, "leaves out " + (why.empty() ? kclStreamLeftOutName(stream) + ": " +
                                                       kclStreamLeftOutKind(stream)
                                                 : kclDescribeStreamLeftOut(stream) + ", " + why));
    }
    for (const trProgramLeftOut& program : settings.GetProgramsLeftOut())
        Tell(input, "leaves out " + kclProgramLeftOutText(program));
    for (const trSectionLoss& loss : demultiplexer.GetSectionLosses())
        Tell(input, kclSectionLossText(loss));
    for (const trDamagedPacket& packet : demultiplexer.GetDamagedPackets()) {
        const auto offset = static_cast<unsigned long long>(packet.offset);
        const auto end = static_cast<unsigned long long>(packet.end);
        if (packet.runsPast) {
            Tell(input, kclFormatString("stream 0x%X: the packet at byte %llu runs past the start "
                                        "code at byte %llu, and ends there",
                                        packet.streamID, offset, end));
        } else {
            Tell(input, kclFormatString("stream 0x%X: no start code follows the end of the packet "
                                        "at byte %llu, at byte %llu; %llu bytes passed over",
                                        packet.streamID, offset, end,
                                        static_cast<unsigned long long>(packet.passedOver)));
        }
    }
    for (const trTransportLoss& loss : demultiplexer.GetTransportLosses()) {
        if (loss.repeats != 0) {
            Tell(input, kclFormatString("PID 0x%X: %u packet%s sent twice, read once", loss.pid,
                                        loss.repeats, loss.repeats == 1 ? "" : "s"));
        }
        if (loss.lost != 0) {
            Tell(input, kclFormatString("PID 0x%X: %u packet%s lost, the first at byte %llu",
                                        loss.pid, loss.lost, loss.lost == 1 ? "" : "s",
                                        static_cast<unsigned long long>(loss.firstLossAt)));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line(argc, argv, gkszUsage, 2, 2);
    if (line.Done())
        return *line.Done();
    const char* path = line.Operand(0);
    const std::string folder = line.Operand(1);
    if (folder.empty())
        return Fail("\"\"", "The folder for the streams needs a name");
    FindDataDirectory();

    const std::unique_ptr<KSCMPEGStream> stream(
        kscNewByAutoDetect(path, gknBufferCount, gknBufferSize));
    if (!stream)
        return FailOn(path, gkszNoMPEGStream);
    KSCMPEGStreamSystem* input = KSCMPEGStreamSystem::TypeSafeDownCast(stream.get());
    if (!input)
        return Fail(path, "The file holds no system, program or transport stream");
    // There would be nothing to write. Detection refuses a transport stream of that kind already.
    const KSCMPEGStreamSystemSettings& system = input->GetSystemSettings();
    if (system.GetSettingsList().GetNumItems() == 0) {
        std::string why = "The file holds no MPEG-1/2 video or audio stream";
        if (!system.GetStreamsLeftOut().empty())
            why += "; it holds " + kclDescribeStreamsLeftOut(system.GetStreamsLeftOut());
        return Fail(path, why);
    }

    // The reason names the folder, whichever of the folders on its way could not be made.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return Fail(folder, error.message());

    // A stream that is attached together with a file is read or written as the run goes along.
    KSCMPEGDemultiplexer demultiplexer;
    if (!demultiplexer.AttachIn(input, new KSCFileBinary(path)))
        return FailOn(path);
    std::deque<Output> outputs;
    const bool byPID = input->GetType() == KSCMPEGStream::keTypeMPEG2Transport;
    for (const auto& settings : system.GetSettingsList()) {
        if (!AddOutput(demultiplexer, *settings, byPID, path, folder, outputs))
            return EXIT_FAILURE;
    }
    if (!demultiplexer.Run())
        return FailOn(path);
    TellPassedOver(path, demultiplexer, system);
    return KeepAll(outputs) ? EXIT_SUCCESS : EXIT_FAILURE;
}
