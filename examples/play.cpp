// Plays a file on a simulated decoder board, and writes what the board received to another file.
#include <mpgkit.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <span>
#include <string>

#include "example.h"
#include "sim/kssimclock.h"
#include "sim/kssimdecoder.h"

namespace {

constexpr unsigned int gknBufferCount = 16;
constexpr unsigned int gknBufferSize = 32768;

// A decoder loads its board from the "sys" of its home, which the build makes for the simulated one
// in "sim".
bool UseSimulatedHome() {
    const std::string home = SimulationFolder();
    return !home.empty() && setenv("ZIVUDUDIVUVI", home.c_str(), 1) == 0 &&
           KSTKCEnvironment::SetPathData((home + "/sys").c_str());
}

bool Play(const char* path) {
    KSTKCMPEG2Decoder decoder;
    if (!decoder.Open(path, gknBufferCount, gknBufferSize) || !decoder.Start())
        return false;

    // Audio alone is playing already.
    if (decoder.GetInputStreamType() != keStreamAudio && !decoder.TransportStart())
        return false;
    while (decoder.IsMore()) {
        if (!decoder.Process())
            return false;
    }
    return decoder.TransportStop() && decoder.Stop() && decoder.Close();
}

// Writes what the board plays to the file as it is played, so that memory stays flat however long
// the stream is.
class CaptureFile {
public:
    CaptureFile(KSCSimDecoder& board, const char* path)
        : m_board(board), m_file(path, std::ios::binary) {
        m_board.SetCaptureSink([this](KSCSimDecoder::teStream, std::span<const uint8_t> bytes) {
            m_file.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
            m_uBytes += bytes.size();
        });
    }
    ~CaptureFile() { m_board.SetCaptureSink({}); }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    bool Close() {
        m_file.close();
        return m_file.good();
    }
    uint64_t GetSize() const { return m_uBytes; }

private:
    KSCSimDecoder& m_board;
    std::ofstream m_file;
    uint64_t m_uBytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line(argc, argv,
                           "FILE CAPTURE\nPlays FILE on a simulated decoder board, and writes "
                           "what the board received to CAPTURE.",
                           2, 2);
    if (line.Done())
        return *line.Done();
    const char* path = line.Operand(0);
    Output output(line.Operand(1));
    if (!output.Begin(std::span(&path, 1)))
        return EXIT_FAILURE;
    if (!UseSimulatedHome())
        return Fail(program_invocation_name, "The simulated board's files are not beside it");

    KSCSimClock clock;
    KSCSimDecoder board;
    CaptureFile capture(board, output.Path());
    std::cout << "Playing on a simulated decoder board, in simulated time\n";
    if (!Play(path))
        return FailOn(path);
    if (const auto violations = board.GetViolations(); !violations.empty())
        return Fail(path, "The board complains: " + violations.front());

    if (!capture.Close())
        return Fail(output.Name(), "It cannot be written");
    if (!output.Keep())
        return EXIT_FAILURE;
    std::cout << "The board received " << capture.GetSize() << " bytes\n";
    return EXIT_SUCCESS;
}
