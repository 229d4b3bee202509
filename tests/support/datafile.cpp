/*
 * Builds a data file in memory, byte by byte: the constructor lays down the header, and each later
 * call appends to it.
 */
#include "support/datafile.h"

DataFileWriter::DataFileWriter(uint32_t dataID, Form form) : m_form(form) {
    constexpr size_t headerSize = 32;

    // The ID is big-endian in both byte orders; only what follows it obeys the form.
    Put(dataID, 4, true);
    if (form.shortHeaders) {
        PutField(0x1234);
        PutField(0);
        PutField(0x0ABC);
        PutField(4);  // the words that fill the header
    } else {
        PutWord(0x12345678);
        PutWord(0x12030434);
        PutWord(0x0ABC);
    }
    // Pads the 16 bytes of the short form by 16 and the 20 bytes of the long form by 12.
    m_content.resize(headerSize, 0x55);
}

DataFileWriter& DataFileWriter::Block(uint32_t tag, uint32_t address, const Bytes& data) {
    PutField(tag);
    PutField(static_cast<uint32_t>(data.size()));
    PutWord(address);
    if (!m_form.shortHeaders)
        PutWord(0);
    m_content.insert(m_content.end(), data.begin(), data.end());
    return *this;
}

DataFileWriter& DataFileWriter::Filler(uint32_t words) {
    m_content.insert(m_content.end(), 4 * size_t{words}, 0xFF);
    return *this;
}

// 0x1234 in two bytes becomes 12 34, or 34 12 in little-endian order. Bits above the size are
// dropped.
void DataFileWriter::Put(uint32_t value, int size, bool bigEndian) {
    for (int i = 0; i < size; ++i)
        m_content.push_back(static_cast<uint8_t>(value >> 8 * (bigEndian ? size - 1 - i : i)));
}
