// Fuzz target of the layout reader: any input is either refused with a LayoutError or read into
// a layout whose canonical text reads back to the same layout and writes the same text.
#include "report/LayoutFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velta::report;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    Layout layout;
    try {
        layout = readLayout(input);
    } catch (const LayoutError& e) {
        if (e.text().isEmpty())
            std::abort();  // every refusal says why
        return 0;
    }
    const QString text = writeLayout(layout);
    try {
        const Layout again = readLayout(text);
        if (!(again == layout) || writeLayout(again) != text) {
            std::fprintf(stderr, "round trip changed the layout:\n%s\n", text.toUtf8().constData());
            std::abort();
        }
    } catch (const LayoutError& e) {
        std::fprintf(stderr, "the written layout does not read back: %s\n%s\n", e.what(),
                     text.toUtf8().constData());
        std::abort();
    }
    return 0;
}
