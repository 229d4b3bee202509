// Sectioned text tables: the format of the string table, configuration files and encoder maps.
//
//     [name]      begins a section, which runs to the next line that begins with "[" or "("
//     (name)      begins a subsection of it
//     [#file]     stands for the sections of another table
//
// Names compare without regard to case. The lines of a section count from 0, blank lines and
// comments among them.
#pragma once

#include <memory>

#include "common/ksfiltxt.h"
#include "common/ksstring.h"

class KSCBuffer;
class KSCIntBuffer;

// The reader of the format, over a source that a derived class supplies. One thread at a time.
// A section that is missing is `keErrorInvalid`.
class KSCTableText {
public:
    // What functions that answer a length, a count or a line number answer when there is none.
    static constexpr int gknNotFound = -1;

    // As a token number, the whole line as it was read.
    static constexpr uint32_t gknWholeLine = 0xFFFFFFFF;

    // Includes that nest deeper, as a cycle does, fail with `keErrorOpen`.
    static constexpr uint32_t gknIncludeDepthMax = 32;

    KSCTableText() = default;
    KSCTableText(const KSCTableText&) = delete;
    KSCTableText& operator=(const KSCTableText&) = delete;
    virtual ~KSCTableText() = default;

    virtual boolean_t IsA(teKSClassID id) const;

    // ---- The source ----

    // The table that an include line names, for the caller to delete; null when there can be none.
    virtual KSCTableText* EvInclude(const char* name) = 0;

    virtual boolean_t Rewind() = 0;
    virtual const char* GetName() const = 0;

    // FALSE at the end, where the character is 0.
    virtual boolean_t Getc(char* character) = 0;

    // A line without its end. CR and LF each end one, unprintable characters become blanks, and
    // what does not fit is dropped. A backslash escapes "n", "r", itself and the end of the line.
    virtual int Gets(char* buffer, uint32_t size);

    // Whether the lines ended because this source, or an open include, could not be read. The
    // source has then recorded why, and searching and loading fail.
    virtual boolean_t HasReadFailed() const { return m_pInclude && m_pInclude->HasReadFailed(); }

    // ---- Sections ----

    // Both leave the table on the section's first line: the first searches from the start, the
    // second from where the table stands, and both begin with an include that is still open.
    // A "*" in the name matches the rest of a header, but a name that begins with "*" matches only
    // headers that do. With `loose` it matches any, as does a header that is a prefix of the name.
    boolean_t SectionFind(const char* name, boolean_t loose);
    boolean_t SectionNext(const char* name, boolean_t loose);

    // Records no error.
    boolean_t SectionExists(const char* name);

    // The number of lines.
    int SectionLength(const char* name);

    // The section found last, as its header spells it; empty after a failed search.
    const KSCString& GetSection() const { return m_section; }

    // The name has its parentheses. A null section is the current one.
    boolean_t SubsectionFind(const char* subsection, const char* section);

    // ---- Lines ----

    // The next line and its length. With `stopAtHeader`, and always in an include, a header or
    // subsection line is consumed and ends the lines.
    int GetLine(char* buffer, uint32_t size, boolean_t stopAtHeader);

    // The length of the token copied: 0 without such a line or token, `gknNotFound` without the
    // section. Blanks separate tokens, quotes stay in them, and comments are left out.
    int GetLineToken(char* buffer, uint32_t size, const char* section, uint32_t line,
                     uint32_t token);

    // The number of the first line with a token that begins with `key` (null: any token). Copies
    // that line's token number `token`, unless the buffer is null.
    int Lookup(char* buffer, uint32_t size, const char* section, const char* key, uint32_t token);

    // Reads on to the next "label = value" line with this label; FALSE, without an error, at the
    // end of the section. The value keeps trailing blanks, and in a file its line feed.
    boolean_t GetLabelValue(char* value, uint32_t size, const char* label);

    // ---- Sections of "index = value" lines ----

    // Each zeroes the elements first. An index beyond them is `keErrorRange`, and leaves the values
    // of earlier lines in place.
    boolean_t Load(uint8_t* array, uint32_t count, const char* section);
    boolean_t Load(uint16_t* array, uint32_t count, const char* section);
    boolean_t Load(uint32_t* array, uint32_t count, const char* section);

    // The whole area, as bytes or as elements of 1, 2 or 4 bytes. The buffer is then full, with
    // address 0.
    boolean_t Load(KSCBuffer& buffer, const char* section);
    boolean_t Load(KSCIntBuffer& buffer, const char* section);

    // Changes only the bytes that the subsection lists.
    boolean_t SubsectionLoad(KSCBuffer& buffer, const char* subsection, const char* section);

private:
    boolean_t OpenInclude(const char* name);
    teError SearchInclude(const char* name, boolean_t loose);
    KSCTableText& Innermost();

    std::unique_ptr<KSCTableText> m_pInclude;
    KSCString m_section;
    uint32_t m_uIncludeDepth = 0;
};

// A table in a file, which the first search opens. Lines are read as `KSCFileText` reads them: they
// keep their line feed, know no escapes, and count in pieces when longer than 255 characters.
class KSCTableTextFile : public KSCTableText, public KSCFileText {
public:
    using KSCFileText::Gets;

    KSCTableTextFile() = default;
    explicit KSCTableTextFile(const KSCFileName& name) : KSCFileText(name) {}

    boolean_t IsA(teKSClassID id) const override;

    // The name is relative to the directory of this file, and only a regular file will open.
    KSCTableText* EvInclude(const char* name) override;

    boolean_t Rewind() override { return KSCFileText::Rewind(); }
    const char* GetName() const override { return Text(); }
    boolean_t Getc(char* character) override { return KSCFileText::Getc(character); }
    int Gets(char* buffer, uint32_t size) override { return KSCFileText::Gets(buffer, size); }
    boolean_t HasReadFailed() const override { return IsError() || KSCTableText::HasReadFailed(); }
};

// A table over a copy of a text. It can include nothing.
class KSCTableTextMemory : public KSCTableText {
public:
    explicit KSCTableTextMemory(const char* text) : m_text(text) {}

    boolean_t IsA(teKSClassID id) const override;
    KSCTableText* EvInclude(const char*) override { return nullptr; }
    boolean_t Rewind() override;
    const char* GetName() const override { return "SRT"; }
    boolean_t Getc(char* character) override;

private:
    KSCString m_text;
    uint32_t m_uPosition = 0;
};
