// Copies an MPEG file into several, reading it once.
#include <mpgkit.h>

#include <deque>
#include <span>

#include "example.h"

int main(int argc, char** argv) {
    constexpr unsigned int bufferCount = 4;
    constexpr unsigned int bufferSize = 256 * 1024;

    const CommandLine line(argc, argv, "IN OUT...\nCopies the MPEG file IN to each OUT.", 2,
                           gknOperandsAny);
    if (line.Done())
        return *line.Done();
    FindDataDirectory();
    const char* input = line.Operand(0);
    // Borrows the first operand from line, so line must outlive it, and at least one operand must
    // exist.
    const std::span inputs(&line.Operands().front(), 1);

    KSTKCMPEGStreamSplitter splitter;
    if (!splitter.Open(input, bufferCount, bufferSize))
        return FailOnInput(input);
    // A deque leaves its elements in place as it grows, so no Output is moved when the next is
    // added.
    std::deque<Output> outputs;
    // Skips IN: operands a, b, c give outputs b and c.
    for (const char* name : std::span(line.Operands()).subspan(1)) {
        Output& output = outputs.emplace_back(name);
        if (!output.Begin(inputs))
            return EXIT_FAILURE;
        if (!splitter.Create(output.Path(), bufferCount, bufferSize))
            return FailOn(output.Name());
    }
    if (!splitter.Run())
        return FailOn(input);
    // Reached only once Run has succeeded; each earlier failure returns without it.
    return KeepAll(outputs) ? EXIT_SUCCESS : EXIT_FAILURE;
}
