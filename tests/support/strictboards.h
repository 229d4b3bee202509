// Every test that puts a simulated board on the bus fails if the host broke the board's protocol,
// unless the test provokes that breach on purpose and says so here.
#pragma once

#include <string>

// The running test breaks the protocol on purpose: at its end, some breach must contain
// `fragment`, and every breach must contain one of the fragments that the test named.
void ExpectBoardViolation(std::string fragment);

// For simulated hardware that a test drives without a bus: its breaches count as a board's.
void RecordBoardViolation(std::string what);
