// A processor that tells which of its hooks ran.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "common/kspro.h"

// Each hook writes a word to the log: its letter (Initialize, Start, Process, stop as T, Close) and
// the processor's mark. The log has to outlive the processor.
template <class Base = KSCProcessor>
class Logging : public Base {
public:
    template <class... Args>
    Logging(char mark, std::string& log, Args&&... args)
        : Base(std::forward<Args>(args)...), m_mark(mark), m_log(log) {}

    boolean_t IsMore() override { return stepsLeft > 0; }

    int stepsLeft = 1;
    std::string failing;  // the letters of the hooks that answer FALSE
    std::function<void(char hook)> during = [](char) {};

protected:
    boolean_t EvInitialize() override { return Hook('I'); }
    boolean_t EvStart() override { return Hook('S'); }
    boolean_t EvStop() override { return Hook('T'); }
    boolean_t EvClose() override { return Hook('C'); }
    boolean_t EvProcess() override {
        --stepsLeft;
        return Hook('P');
    }

private:
    boolean_t Hook(char hook) {
        m_log += m_log.empty() ? std::string{hook, m_mark} : std::string{' ', hook, m_mark};
        during(hook);
        return failing.find(hook) == std::string::npos;
    }

    char m_mark;
    std::string& m_log;
};

using LoggingProcessor = Logging<>;

// Answers the log and empties it.
inline std::string TakeLog(std::string& log) {
    return std::exchange(log, {});
}
