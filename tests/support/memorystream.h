// A stream over a vector, for looking at persistent words and for cutting them short.
#pragma once

#include <algorithm>
#include <limits>

#include "common/ksstream.h"
#include "support/files.h"

// Keeps a stream's content in a public vector, with `position` as the read cursor and `capacity`
// as the limit on its size.
class MemoryStream : public KSCStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(Bytes content) : bytes(std::move(content)) {}

    boolean_t Put(const void* data, uint32_t size) override {
        // All or nothing: with a capacity of 6 and 4 bytes held, putting 4 more fails and adds
        // none.
        if (bytes.size() + size > capacity)
            return FALSE;
        const auto* from = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + size);
        return TRUE;
    }

    boolean_t Get(void* data, uint32_t size) override {
        // A read past the end copies nothing and leaves the position alone.
        if (position + size > bytes.size())
            return FALSE;
        std::copy_n(bytes.data() + position, size, static_cast<uint8_t*>(data));
        position += size;
        return TRUE;
    }

    boolean_t Rewind() override {
        position = 0;
        return TRUE;
    }

    Bytes bytes;
    size_t position = 0;
    size_t capacity = std::numeric_limits<size_t>::max();
};
