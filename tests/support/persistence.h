// The checks that every persistent value must pass.
#pragma once

#include <gtest/gtest.h>

#include "support/memorystream.h"

template <class T>
Bytes PersistentForm(const T& value) {
    MemoryStream stream;
    EXPECT_TRUE(value.PutTo(stream));
    return stream.bytes;
}

inline Bytes BytesOfWords(std::initializer_list<uint32_t> words) {
    MemoryStream stream;
    stream.PutWords(words);
    return stream.bytes;
}

// The value comes back whole in a default object. A stream that is short by any amount fails both
// ways, and leaves the reader as it was.
template <class T>
void ExpectPersistsAllOrNothing(const T& value) {
    const Bytes whole = PersistentForm(value);
    T reader;
    const Bytes untouched = PersistentForm(reader);
    for (size_t size = 0; size < whole.size(); ++size) {
        MemoryStream full;
        full.capacity = size;
        EXPECT_FALSE(value.PutTo(full)) << size;
        MemoryStream cut(Bytes(whole.data(), whole.data() + size));
        EXPECT_FALSE(reader.GetFrom(cut)) << size;
        EXPECT_EQ(PersistentForm(reader), untouched) << size;
    }
    MemoryStream stream(whole);
    EXPECT_TRUE(reader.GetFrom(stream));
    EXPECT_EQ(PersistentForm(reader), whole);
}
