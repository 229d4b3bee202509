/*
 * Changes an environment variable for a scope. An optional holds the earlier value, so that unset
 * and empty stay distinct when it is restored.
 */
#include "support/environment.h"

#include <cstdlib>
#include <utility>

ScopedVariable::ScopedVariable(std::string name, const char* value) : m_name(std::move(name)) {
    // Copied before Set, because setenv may invalidate what getenv returned.
    if (const char* previous = std::getenv(m_name.c_str()))
        m_previous = previous;
    Set(value);
}

ScopedVariable::~ScopedVariable() {
    Set(m_previous ? m_previous->c_str() : nullptr);
}

void ScopedVariable::Set(const char* value) const {
    if (value)
        setenv(m_name.c_str(), value, 1);
    else
        unsetenv(m_name.c_str());
}
