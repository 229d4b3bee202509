/*
 * Concatenates sequences, either different pieces in order or one piece several times.
 */
#pragma once

#include <initializer_list>

#include "support/files.h"

// The pieces, one after the other.
template <class Sequence = Bytes>
Sequence Join(std::initializer_list<Sequence> pieces) {
    Sequence all;
    for (const Sequence& piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

// A count of zero or less gives no bytes.
inline Bytes Repeated(const Bytes& piece, int times) {
    Bytes all;
    while (times-- > 0)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}
