/*
 * Supplies tests with repeatable bytes, whole-file reads and writes, a temporary folder and
 * captured shell commands. File trouble is reported as a test failure, while a folder or pipe that
 * cannot be made throws.
 */
#include "support/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

Bytes RandomBytes(size_t size, uint32_t seed) {
    std::minstd_rand random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random() >> 8);
    return bytes;
}

Bytes ReadFile(const std::string& path) {
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

std::string ReadText(const std::string& path) {
    const std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::ostringstream text;
    // An empty file sets the failbit of `text`, but str() still gives the empty string.
    text << file.rdbuf();
    return text.str();
}

TempDir::TempDir() : m_path("/tmp/mpgkit-XXXXXX") {
    // mkdtemp replaces the X characters in the string itself, so m_path then holds the real name.
    if (!mkdtemp(m_path.data()))
        throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(const std::string& name, const Bytes& content) const {
    return Write(name, std::string(content.begin(), content.end()));
}

std::string TempDir::Write(const std::string& name, std::string_view content) const {
    const std::filesystem::path path = Path(name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    // Flushing inside the expectation brings out write errors that would otherwise pass unnoticed
    // when the stream is destroyed.
    EXPECT_TRUE(file << content << std::flush) << "cannot write " << path;
    return path;
}

CommandResult RunCommand(const std::string& shellCommand) {
    // The braces make the redirections cover the whole command, so that in `a && b` the output of
    // both is captured.
    FILE* pipe = popen(("{ " + shellCommand + "; } 2>&1 </dev/null").c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + shellCommand);
    std::string output;
    char chunk[4096];
    while (const size_t count = fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, count);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}
