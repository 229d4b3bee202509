// Plays a file on a simulated decoder board, and writes what the board received to another file.
#include <fcntl.h>
#include <mpgkit.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <vector>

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
           UseDataDirectory(home + "/sys");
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
// the stream is. The first write that fails ends the writing, and `Close` tells why.
class CaptureFile {
public:
    CaptureFile(KSCSimDecoder& board, const char* path)
        : m_board(board), m_descriptor(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
        m_nError = m_descriptor < 0 ? errno : 0;
        m_board.SetCaptureSink([this](KSCSimDecoder::teStream, std::span<const uint8_t> bytes) {
            m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
            m_uBytes += bytes.size();
            if (m_buffer.size() >= gknWriteSize)
                Flush();
        });
    }
    ~CaptureFile() {
        m_board.SetCaptureSink({});
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // 0, or the errno of the first failure.
    int Close() {
        Flush();
        if (m_descriptor >= 0 && close(m_descriptor) != 0 && m_nError == 0)
            m_nError = errno;
        m_descriptor = -1;
        return m_nError;
    }
    uint64_t GetSize() const { return m_uBytes; }

private:
    static constexpr size_t gknWriteSize = 256 * 1024;

    void Flush() {
        for (size_t done = 0; m_nError == 0 && done < m_buffer.size();) {
            const ssize_t count =
                write(m_descriptor, m_buffer.data() + done, m_buffer.size() - done);
            if (count < 0 && errno != EINTR)
                m_nError = errno;
            done += count > 0 ? static_cast<size_t>(count) : 0;
        }
        m_buffer.clear();
    }

    KSCSimDecoder& m_board;
    int m_descriptor;
    int m_nError = 0;
    std::vector<uint8_t> m_buffer;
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
    // First, so that the library's texts are read while descriptors are at hand.
    if (!UseSimulatedHome())
        return Fail(program_invocation_name, SimulationMissing());
    const char* path = line.Operand(0);
    Output output(line.Operand(1));
    if (!output.Begin(std::span(&path, 1)))
        return EXIT_FAILURE;

    KSCSimClock clock;
    KSCSimDecoder board;
    CaptureFile capture(board, output.Path());
    std::cout << "Playing on a simulated decoder board, in simulated time\n";
    if (!Play(path))
        return FailOnInput(path);
    if (const auto violations = board.GetViolations(); !violations.empty())
        return Fail(path, "The board complains: " + violations.front());

    if (const int error = capture.Close())
        return Fail(output.Name(), std::strerror(error));
    if (!output.Keep())
        return EXIT_FAILURE;
    std::cout << "The board received " << capture.GetSize() << " bytes\n";
    return EXIT_SUCCESS;
}
