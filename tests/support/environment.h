// An environment variable that a test changes for a while.
#pragma once

#include <optional>
#include <string>

// Holds the variable at `value`, or unset when that is null, and puts it back as it was.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const char* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

    void Set(const char* value) const;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};
