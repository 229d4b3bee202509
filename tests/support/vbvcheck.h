// A check of a constant-rate video elementary stream against the decoder's buffer that its own
// sequence header describes, written from the standards alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Empty when the stream passes; otherwise what went wrong first, in words. The bits enter the
// buffer at the header's rate from the first byte on; the first picture leaves it its vbv_delay
// after its start code entered, and each later one a picture period later, with the headers in
// front of it.
std::string CheckVBV(const std::vector<uint8_t>& stream);
