// Bytes, files and commands for tests. Nothing here uses the library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The same seed gives the same bytes.
Bytes RandomBytes(size_t size, uint32_t seed = 1);

// Both fail the test when they cannot.
Bytes ReadFile(const std::string& path);
std::string ReadText(const std::string& path);

// A folder of the test's own, removed with its contents. Its path is short and has no blanks, as
// the library's paths must be.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

    // Each makes the file, and the folders on the way, and answers its path.
    std::string Write(const std::string& name, const Bytes& content) const;
    std::string Write(const std::string& name, std::string_view content) const;

private:
    std::string m_path;
};

struct CommandResult {
    int status;          // the exit status, or -1 after a signal
    std::string output;  // standard output and standard error
};

CommandResult RunCommand(const std::string& shellCommand);
