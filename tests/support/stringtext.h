// A text stream over a string, for looking at what is written and for supplying what is read.
#pragma once

#include <string>
#include <utility>

#include "common/kstextstream.h"

class StringText : public KSCIOStreamText {
public:
    explicit StringText(std::string content = "") : text(std::move(content)) {}

    boolean_t Putc(char character) override {
        text += character;
        return TRUE;
    }

    boolean_t Getc(char* character) override {
        const bool more = !IsEOS();
        *character = more ? text[position++] : '\0';
        return more;
    }

    boolean_t Flush() override {
        flushed = text.size();
        return TRUE;
    }

    boolean_t IsEOS() const override { return position == text.size(); }

    std::string text;
    size_t position = 0;
    size_t flushed = 0;
};
