// Standard input under a test's control.
#pragma once

#include <string_view>

// While it lives, standard input is a pipe that the test types into.
class PipedKeyboard {
public:
    PipedKeyboard();
    ~PipedKeyboard();
    PipedKeyboard(const PipedKeyboard&) = delete;
    PipedKeyboard& operator=(const PipedKeyboard&) = delete;

    void Type(std::string_view keys) const;

    // Standard input becomes that file instead.
    void ReadFrom(const char* path) const;

private:
    int m_nSaved;
    int m_nWriteEnd;
};
