// Writes "KsDF" data files for tests, without the library.
#pragma once

#include "support/files.h"

// The constructor writes the file header: version word 0x12030434 and header value 0x0ABC.
class DataFileWriter {
public:
    struct Form {
        bool shortHeaders = false;  // the 16-bit variant
        bool bigEndian = true;
    };

    // As an address: where the previous block ended.
    static constexpr uint32_t Continue = 0xFFFFFFFF;

    explicit DataFileWriter(uint32_t dataID) : DataFileWriter(dataID, Form{}) {}

    // The header has 32 bytes in every form.
    DataFileWriter(uint32_t dataID, Form form);

    DataFileWriter& Block(uint32_t tag, uint32_t address, const Bytes& data);

    // Words of all ones.
    DataFileWriter& Filler(uint32_t words);

    const Bytes& Content() const { return m_content; }

private:
    void Put(uint32_t value, int size, bool bigEndian);
    void PutWord(uint32_t value) { Put(value, 4, m_form.bigEndian); }
    void PutField(uint32_t value) { Put(value, m_form.shortHeaders ? 2 : 4, m_form.bigEndian); }

    Form m_form;
    Bytes m_content{'K', 's', 'D', 'F'};
};
