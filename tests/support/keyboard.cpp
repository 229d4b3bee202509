/*
 * Puts the reading end of a pipe in place of standard input, so that code under test reads what
 * the test writes, and restores the original from a saved duplicate.
 */
#include "support/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

void MoveToStandardInput(int descriptor) {
    EXPECT_EQ(dup2(descriptor, STDIN_FILENO), STDIN_FILENO);
    // After dup2 standard input refers to the same file, so this descriptor is surplus.
    close(descriptor);
}

}  // namespace

PipedKeyboard::PipedKeyboard() : m_nSaved(dup(STDIN_FILENO)) {
    int ends[2] = {-1, -1};
    EXPECT_EQ(pipe(ends), 0);
    MoveToStandardInput(ends[0]);
    m_nWriteEnd = ends[1];
}

PipedKeyboard::~PipedKeyboard() {
    MoveToStandardInput(m_nSaved);
    close(m_nWriteEnd);
}

void PipedKeyboard::Type(std::string_view keys) const {
    EXPECT_EQ(write(m_nWriteEnd, keys.data(), keys.size()), std::ssize(keys));
}

void PipedKeyboard::ReadFrom(const char* path) const {
    MoveToStandardInput(open(path, O_RDONLY));
}
