// Text tables, and the string resources and configuration files that are such tables. Input: the
// size of the caller's buffers, a line number, the text. What follows a form feed in the text is
// the file "more", for an include line to name.
#include <memory>

#include "common/ksdevcfg.h"
#include "common/ksfile.h"
#include "common/ksintbuffer.h"
#include "common/kssrt.h"
#include "common/kstable.h"
#include "support/fuzz.h"

namespace {

constexpr uint32_t gknElements = 16;

// Of exactly the size asked for, so that the address checks see any byte too many.
using Text = std::vector<char>;

void ReadSection(KSCTableText& table, const char* section, Text& text, uint32_t line) {
    const auto size = static_cast<uint32_t>(text.size());
    table.SectionLength(section);
    table.GetLineToken(text.data(), size, section, line, 1);
    table.GetLineToken(text.data(), size, section, line, KSCTableText::gknWholeLine);
    table.Lookup(text.data(), size, section, "key", line);
    if (table.SectionFind(section, FALSE))
        table.GetLabelValue(text.data(), size, "Port");

    uint16_t halves[gknElements];
    Succeeded(table.Load(halves, gknElements, section));
    KSCIntBuffer words(gknElements, 32);
    Succeeded(table.Load(words, section));
    KSCBuffer bytes(gknElements);
    Succeeded(table.Load(bytes, section));
    Succeeded(table.SubsectionLoad(bytes, "(sub)", section));
}

void ReadTable(KSCTableText& table, Text& text, uint32_t line, Budget budget) {
    for (bool found = table.SectionFind("*", TRUE); found; found = table.SectionNext("*", TRUE))
        budget.Step();
    if (!table.SectionFind("*", TRUE))
        return;
    const KSCString first = table.GetSection();
    while (table.GetLine(text.data(), static_cast<uint32_t>(text.size()), TRUE) >= 0)
        budget.Step();
    ReadSection(table, first.Text(), text, line);
}

void ReadStringResources(Text& text, int line) {
    const auto size = static_cast<uint32_t>(text.size());
    kclPathDataSet(ScratchPath().c_str());
    KSCStringResourceTable table;
    Require(table.Load(text.data(), size, line) < size, "a text fits its buffer");
    table.VSPrintf(text.data(), size, line, {7, "text", 2.5, UINT64_MAX});
    table.VSPrintf(text.data(), size, line + 1, {-1e300, INT64_MIN, ""});
    table.Lookup(text.data(), size, 0, 0, "key");
}

}  // namespace

void Fuzz(Input input) {
    Text text(input.OneOf<size_t>({1024, 2, 8, 256}));
    const uint8_t line = input.Byte();
    const View bytes = input.Rest();
    const View own(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\f'));
    ScratchFile("more", bytes.subspan(std::min(own.size() + 1, bytes.size())));
    const std::string name = ScratchFile("srt0.dat", own);

    KSCTableTextFile onDisk(name.c_str());
    ReadTable(onDisk, text, line, Budget(bytes.size() * bytes.size()));
    KSCTableTextMemory inMemory(std::string(own.begin(), own.end()).c_str());
    ReadTable(inMemory, text, line, Budget(bytes.size()));

    ReadStringResources(text, line);
    Succeeded(KSCDeviceConfig().Load(name.c_str(), "Decoder", nullptr, TRUE));
    uint8_t values[gknElements];
    Succeeded(kclFileValues8Get(values, gknElements, name.c_str()));
}
