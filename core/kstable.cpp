#include "common/kstable.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/ksbuffer.h"
#include "common/kserror.h"
#include "common/ksfile.h"
#include "common/ksstrans.h"

namespace {

// Searches read lines into the shorter area, and readers of values into the longer.
constexpr uint32_t gknSearchLineSize = 128;
constexpr uint32_t gknLineSize = 256;
constexpr uint32_t gknTokensMax = 16;

constexpr int gknTextKeyNotFound = 0xCE00;

// The tokens of a line, which it splits in place.
class Tokens {
public:
    explicit Tokens(char* line)
        : m_uCount(kclStrTokensGet(line, m_tokens, gknTokensMax, kclCommentAllCheck)) {}

    bool Has(const char* key) const {
        return m_uCount > 0 && (!key || kclStrLookup(m_tokens, m_uCount, key) >= 0);
    }
    const char* operator[](uint32_t index) const { return index < m_uCount ? m_tokens[index] : ""; }

private:
    const char* m_tokens[gknTokensMax] = {};
    uint32_t m_uCount;
};

// A table's text chooses what it includes, and must not choose a pipe or a device without an end.
class IncludedFile : public KSCTableTextFile {
public:
    using KSCTableTextFile::KSCTableTextFile;

    boolean_t Rewind() override {
        return kclFileIsSpecial(Text()) ? kclFailFile(keErrorOpen, Text())
                                        : KSCTableTextFile::Rewind();
    }
};

bool HeaderMatches(const char* header, const char* name, boolean_t loose) {
    if (!loose && name[0] == '*')
        return header[0] == '*';
    return kclStrWildCaseICmp(header, name, loose) == 0;
}

// What a backslash and the characters after it stand for; 0 for nothing.
char TakeEscape(KSCTableText& source) {
    char character = '\0';
    source.Getc(&character);
    switch (character) {
    case '\r':
    case '\n':
        source.Getc(&character);
        return KSCIOStreamText::Printable(character);
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case '\\':
        return '\\';
    default:
        return '\0';
    }
}

template <class Value>
using ValueSetter = boolean_t (*)(Value*, uint32_t, const char*);

// Applies the rest of the section or subsection.
template <class Value>
bool ApplyLines(KSCTableText& table, Value* array, uint32_t count, ValueSetter<Value> set) {
    char line[gknLineSize];
    while (table.GetLine(line, sizeof line, TRUE) >= 0) {
        if (!set(array, count, line))
            return false;
    }
    return !table.HasReadFailed();
}

template <class Value>
bool LoadArray(KSCTableText& table, Value* array, uint32_t count, const char* section,
               ValueSetter<Value> set) {
    std::fill_n(array, count, Value{0});
    return table.SectionFind(section, FALSE) && ApplyLines(table, array, count, set);
}

void MarkFull(KSCBuffer& buffer) {
    buffer.Address(0);
    buffer.Full(buffer.Size());
}

}  // namespace

// ---- KSCTableText ----

boolean_t KSCTableText::IsA(teKSClassID id) const {
    return id == keClassTableText;
}

int KSCTableText::Gets(char* buffer, uint32_t size) {
    if (!buffer || size == 0)
        return gknNotFound;
    uint32_t length = 0;
    char character = '\0';
    bool more = Getc(&character) && character != '\0';
    const bool anything = more;
    for (; more && !KSCIOStreamText::EndsLine(character); more = Getc(&character)) {
        const char stored =
            character == '\\' ? TakeEscape(*this) : KSCIOStreamText::Printable(character);
        if (stored != '\0' && length < size - 1)
            buffer[length++] = stored;
    }
    buffer[length] = '\0';
    return anything ? static_cast<int>(length) : gknNotFound;
}

// ---- Sections ----

boolean_t KSCTableText::SectionFind(const char* name, boolean_t loose) {
    return Rewind() && SectionNext(name, loose);
}

boolean_t KSCTableText::SectionNext(const char* name, boolean_t loose) {
    // The name may be the text of `m_section`.
    const KSCString sought = name;
    m_section.Init();

    char line[gknSearchLineSize];
    while (true) {
        if (m_pInclude) {
            const teError result = SearchInclude(sought.Text(), loose);
            if (result != keErrorInvalid)
                return result == keErrorNone;
        }
        if (Gets(line, sizeof line) < 0)
            break;
        char* close = strchr(line, ']');
        if (line[0] != '[' || !close)
            continue;
        *close = '\0';

        const char* header = line + 1;
        if (header[0] == '#') {
            if (!OpenInclude(header + 1))
                return FALSE;
        } else if (HeaderMatches(header, sought.Text(), loose)) {
            m_section = header;
            return TRUE;
        }
    }
    if (HasReadFailed())
        return FALSE;
    return kclFailPrintf(keErrorInvalid, "Section <%s> not available in <%s>", sought.Text(),
                         GetName());
}

boolean_t KSCTableText::OpenInclude(const char* name) {
    if (name[0] == '\0')
        return kclFailPrintf(keErrorOpen, "Include without a name in <%s>", GetName());
    if (m_uIncludeDepth >= gknIncludeDepthMax)
        return kclFailPrintf(keErrorOpen, "Includes nest too deeply in <%s>", GetName());

    std::unique_ptr<KSCTableText> include(EvInclude(name));
    if (!include)
        return kclFail(keErrorNoMemory);
    if (!include->Rewind())
        return FALSE;
    include->m_uIncludeDepth = m_uIncludeDepth + 1;
    m_pInclude = std::move(include);
    return TRUE;
}

// `keErrorNone` leaves the include open on the section, and anything else closes it. An include
// that merely lacks the section, `keErrorInvalid`, leaves the global error alone.
teError KSCTableText::SearchInclude(const char* name, boolean_t loose) {
    KSCError failure;
    {
        const KSCErrorProbe probe;
        if (m_pInclude->SectionNext(name, loose)) {
            m_section = m_pInclude->m_section;
            return keErrorNone;
        }
        failure = probe.GetError();
    }
    m_pInclude.reset();
    if (failure.GetCode() == keErrorInvalid)
        return keErrorInvalid;
    // A source may fail to rewind without saying why.
    if (failure.GetCode() == keErrorNone)
        failure.SetCode(keErrorOpen);
    KSCError::GetGlobalError()->Copy(failure);
    return failure.GetCode();
}

boolean_t KSCTableText::SectionExists(const char* name) {
    const KSCErrorProbe quiet;
    return SectionFind(name, FALSE);
}

int KSCTableText::SectionLength(const char* name) {
    if (!SectionFind(name, FALSE))
        return gknNotFound;
    char line[gknLineSize];
    int count = 0;
    while (GetLine(line, sizeof line, TRUE) >= 0)
        ++count;
    return count;
}

boolean_t KSCTableText::SubsectionFind(const char* subsection, const char* section) {
    if (!subsection)
        return kclFail(keErrorBadArgument);
    if (!SectionFind(section ? section : m_section.Text(), FALSE))
        return FALSE;

    KSCTableText& source = Innermost();
    char line[gknSearchLineSize];
    while (source.Gets(line, sizeof line) >= 0 && line[0] != '[') {
        char* close = strchr(line, ')');
        if (line[0] != '(' || !close)
            continue;
        close[1] = '\0';
        if (kclStrCompareNoCase(line, subsection) == 0)
            return TRUE;
    }
    return kclFailPrintf(keErrorInvalid, "Section <%s>, subsection <%s> not available in <%s>",
                         m_section.Text(), subsection, GetName());
}

// ---- Lines ----

KSCTableText& KSCTableText::Innermost() {
    return m_pInclude ? m_pInclude->Innermost() : *this;
}

int KSCTableText::GetLine(char* buffer, uint32_t size, boolean_t stopAtHeader) {
    if (!buffer || size == 0)
        return gknNotFound;
    const int length = Innermost().Gets(buffer, size);
    const bool isHeader = length > 0 && (buffer[0] == '[' || buffer[0] == '(');
    return isHeader && (stopAtHeader || m_pInclude) ? gknNotFound : length;
}

int KSCTableText::GetLineToken(char* buffer, uint32_t size, const char* section, uint32_t line,
                               uint32_t token) {
    if (buffer)
        std::fill_n(buffer, size, '\0');
    if (!buffer || size < 2)
        return 0;
    if (!SectionFind(section, FALSE))
        return gknNotFound;

    char text[gknLineSize];
    do {
        if (GetLine(text, sizeof text, TRUE) < 0)
            return 0;
    } while (line-- > 0);
    const char* wanted = token == gknWholeLine ? text : Tokens(text)[token];
    return static_cast<int>(kclStrLimitCopy(buffer, wanted, size));
}

int KSCTableText::Lookup(char* buffer, uint32_t size, const char* section, const char* key,
                         uint32_t token) {
    kclStrLimitCopy(buffer, "", size);
    if (!SectionFind(section, FALSE))
        return gknNotFound;

    char text[gknSearchLineSize];
    for (int line = 0; GetLine(text, sizeof text, TRUE) >= 0; ++line) {
        const Tokens tokens(text);
        if (tokens.Has(key)) {
            kclStrLimitCopy(buffer, tokens[token], size);
            return line;
        }
    }
    kclFailPrintf(keErrorInvalid, gknTextKeyNotFound, key, section);
    return gknNotFound;
}

boolean_t KSCTableText::GetLabelValue(char* value, uint32_t size, const char* label) {
    char line[gknLineSize];
    char lineLabel[gknLineSize];
    char lineValue[gknLineSize];
    while (label && GetLine(line, sizeof line, TRUE) >= 0) {
        kclStrToLabelAndValue(lineLabel, sizeof lineLabel, lineValue, sizeof lineValue, line);
        if (kclStrCompareNoCase(lineLabel, label) == 0) {
            kclStrLimitCopy(value, lineValue, size);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- Values ----

boolean_t KSCTableText::Load(uint8_t* array, uint32_t count, const char* section) {
    return LoadArray(*this, array, count, section, kclValue8Get);
}

boolean_t KSCTableText::Load(uint16_t* array, uint32_t count, const char* section) {
    return LoadArray(*this, array, count, section, kclValue16Get);
}

boolean_t KSCTableText::Load(uint32_t* array, uint32_t count, const char* section) {
    return LoadArray(*this, array, count, section, kclValue32Get);
}

boolean_t KSCTableText::Load(KSCBuffer& buffer, const char* section) {
    MarkFull(buffer);
    return Load(buffer.Pointer(), buffer.Size(), section);
}

boolean_t KSCTableText::SubsectionLoad(KSCBuffer& buffer, const char* subsection,
                                       const char* section) {
    return SubsectionFind(subsection, section) &&
           ApplyLines(*this, buffer.Pointer(), buffer.Size(), kclValue8Get);
}

// ---- KSCTableTextFile ----

boolean_t KSCTableTextFile::IsA(teKSClassID id) const {
    return kclIsA<KSCTableText, KSCFileText>(*this, keClassTableTextFile, id);
}

KSCTableText* KSCTableTextFile::EvInclude(const char* name) {
    char path[gknPathSize];
    kclFNReplace(path, Text(), name);
    return new (std::nothrow) IncludedFile(path);
}

// ---- KSCTableTextMemory ----

boolean_t KSCTableTextMemory::IsA(teKSClassID id) const {
    return kclIsA<KSCTableText>(*this, keClassTableTextMemory, id);
}

boolean_t KSCTableTextMemory::Rewind() {
    m_uPosition = 0;
    return TRUE;
}

boolean_t KSCTableTextMemory::Getc(char* character) {
    const bool more = m_uPosition < m_text.Length();
    *character = more ? m_text.Text()[m_uPosition++] : '\0';
    return more;
}
