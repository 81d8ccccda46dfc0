// Filling document copies: the native .odt/.docx filler against the office path, in one run.
//
// Fixtures are made here: a one-page contract (pt-BR clauses and a 4x3 table) with 12 fields
// written <<FIELD>> in 17 places, and a 20-page document made of that contract twenty times.
// Records differ per copy (accents, "&" and "'" in the values). One iteration is one copy, so
// the Time column is the time per copy:
// - BM_NativeFill: the template read once, then one filled file per copy written to disk;
// - BM_NativeTemplateRead: reading and preparing the template (once per run);
// - BM_NativeFill10000: 10,000 copies of the contract, with the growth of the resident memory;
// - BM_OfficeFill: the office path (load, replace every field, store in the same format,
//   close), skipped where LibreOffice is not installed.
//
//   build-release/bench/bench_native_fill
#include "demo/OdtWriter.h"
#include "printing/NativeFiller.h"
#include "printing/office/DocumentFiller.h"
#include "printing/office/LibreOfficeSuite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zip.h>

#include <chrono>
#include <fstream>

using namespace velta;

namespace {

// The 12 field names. recordOf gives a value to each one, and the fields counter reports their
// number.
const char* const kFields[] = {"CONTRATO_NUMERO", "EMPRESA_NOME", "CLIENTE_NOME", "CLIENTE_DOC",
                               "CLIENTE_ENDERECO", "CLIENTE_CIDADE", "CLIENTE_UF", "PRODUTO",
                               "QUANTIDADE", "VALOR", "VENCIMENTO", "DATA"};

// The contract's paragraphs: 17 placeholders, 12 fields (the table rows come separately).
QStringList contractParagraphs()
{
    // Builds 14 paragraphs per copy. Placeholders appear as follows: 1 in the title, 6 in the
    // parties paragraph, 4 in clause 1, 2 in the value paragraph, 2 in the place-and-date line and
    // 2 in the signature line. That makes 17 in all, because VALOR, CONTRATO_NUMERO,
    // CLIENTE_CIDADE, EMPRESA_NOME and CLIENTE_NOME each appear twice.
    QStringList p;
    p << QStringLiteral("CONTRATO DE FORNECIMENTO Nº <<CONTRATO_NUMERO>>");
    p << QStringLiteral("Pelo presente instrumento particular, <<EMPRESA_NOME>>, doravante denominada "
                        "CONTRATADA, e <<CLIENTE_NOME>>, inscrito(a) sob o documento <<CLIENTE_DOC>>, com "
                        "endereço em <<CLIENTE_ENDERECO>>, <<CLIENTE_CIDADE>> - <<CLIENTE_UF>>, doravante "
                        "denominado(a) CONTRATANTE, têm entre si justo e contratado o que segue.");
    const QString clause = QStringLiteral(
        "Cláusula %1ª. As partes acordam que as obrigações aqui descritas serão cumpridas de boa-fé, "
        "observados os prazos, as condições de entrega e as normas aplicáveis ao fornecimento, "
        "respondendo cada parte pelos atos de seus prepostos e pelos encargos que lhe couberem.");
    p << QStringLiteral("Cláusula 1ª. A CONTRATADA fornecerá <<QUANTIDADE>> unidade(s) de <<PRODUTO>> "
                        "pelo valor total de R$ <<VALOR>>, com vencimento em <<VENCIMENTO>>.");
    // Clauses 2 to 9 share the same body text and hold no placeholders. They only add page length.
    for (int i = 2; i <= 9; ++i)
        p << clause.arg(i);
    p << QStringLiteral("O valor de R$ <<VALOR>> será corrigido conforme a cláusula sexta. "
                        "Contrato nº <<CONTRATO_NUMERO>>.");
    p << QStringLiteral("<<CLIENTE_CIDADE>>, <<DATA>>.");
    p << QStringLiteral("<<EMPRESA_NOME>>          <<CLIENTE_NOME>>");
    return p;
}

// The table cells hold no placeholders, so they add markup to the .docx without changing the field
// or placeholder counts.
const QStringList kTable[4] = {{QStringLiteral("Item"), QStringLiteral("Quantidade"), QStringLiteral("Valor")},
                               {QStringLiteral("Produto"), QStringLiteral("1"), QStringLiteral("100,00")},
                               {QStringLiteral("Frete"), QStringLiteral("1"), QStringLiteral("10,00")},
                               {QStringLiteral("Total"), QStringLiteral(""), QStringLiteral("110,00")}};

// Builds a zip archive in memory. The archive is written into an empty buffer source, and the
// bytes are read back from that buffer once the archive is closed.
QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // Takes an extra reference on the buffer so that zip_close, which releases the archive's
    // source, leaves the buffer and its finished bytes alive to be read below.
    zip_source_keep(buffer);
    for (const auto& [name, data] : entries)
        zip_file_add(z, name.constData(), zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0), 0);
    zip_close(z);
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    // Seeking to the end and taking the position gives the archive's size, which is used to
    // allocate the result before rewinding and reading.
    QByteArray bytes(qsizetype(zip_source_tell(buffer)), '\0');
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size()));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// A Word document of `copies` times the contract, each a page of its own.
QByteArray makeDocx(int copies)
{
    QString body;
    for (int c = 0; c < copies; ++c) {
        const QStringList paragraphs = contractParagraphs();
        for (int i = 0; i < paragraphs.size(); ++i) {
            // From the second copy on, the title paragraph gets a page break before it, so 20
            // copies make 20 pages. Each title run is bold. Escaping turns the << and >> of the
            // placeholders into entities, because a bare < is not allowed in XML text.
            body += QStringLiteral("<w:p>%1<w:r>%2<w:t xml:space=\"preserve\">%3</w:t></w:r></w:p>")
                        .arg(c > 0 && i == 0 ? QStringLiteral("<w:pPr><w:pageBreakBefore/></w:pPr>") : QString(),
                             i == 0 ? QStringLiteral("<w:rPr><w:b/></w:rPr>") : QString(),
                             paragraphs[i].toHtmlEscaped());
            // The table goes right after clause 1, the paragraph at index 2, once in every copy.
            if (i == 2) {
                // In the pct unit a table width of 5000 means the full text width, and the three
                // grid columns are equal.
                body += QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/></w:tblPr><w:tblGrid>"
                                       "<w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>");
                for (const QStringList& row : kTable) {
                    body += QStringLiteral("<w:tr>");
                    for (const QString& cell : row)
                        body += QStringLiteral("<w:tc><w:p><w:r><w:t>%1</w:t></w:r></w:p></w:tc>").arg(cell);
                    body += QStringLiteral("</w:tr>");
                }
                body += QStringLiteral("</w:tbl>");
            }
        }
    }
    const QByteArray w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " + w
        + "><w:body>" + body.toUtf8()
        + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1701\" "
          "w:bottom=\"1417\" w:left=\"1701\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
          "</w:body></w:document>";
    // These three parts make up the package: content types, the root relationship that points to
    // word/document.xml, and the document itself.
    return zipOf(
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types xmlns=\"http://schemas."
          "openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
          "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/"
          "xml\"/><Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-"
          "officedocument.wordprocessingml.document.main+xml\"/></Types>"},
         {"_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships xmlns=\"http://schemas."
          "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas."
          "openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
          "</Relationships>"},
         {"word/document.xml", document}});
}

QByteArray makeOdt(int copies)
{
    // The .odt fixture is the paragraph list repeated `copies` times and passed on as it is. No
    // table or page-break markup is added here.
    QStringList paragraphs;
    for (int c = 0; c < copies; ++c)
        paragraphs << contractParagraphs();
    return demo::makeOdtDocument(paragraphs, QStringLiteral("Contrato"));
}

OfficeRecord recordOf(int i)
{
    OfficeRecord r;
    for (const char* f : kFields)
        r.append({QString::fromLatin1(f), QStringLiteral("%1 nº %2 — São João & Filhos D'Ávila").arg(QLatin1String(f)).arg(i)});
    return r;
}

long residentKb()
{
    // Reads Linux's statm, whose second field is the resident size in pages. With 4096-byte pages
    // each page counts as 4 KB. If the file can't be read, both fields stay 0.
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

QByteArray fixture(int format, int pages)
{
    // Format 0 selects .odt and any other value selects .docx. `pages` is the number of contract
    // copies.
    return format == 0 ? makeOdt(pages) : makeDocx(pages);
}

void setLabel(benchmark::State& state, int format, int pages)
{
    state.SetLabel(QStringLiteral("%1, %2 page(s)").arg(format == 0 ? QStringLiteral("odt") : QStringLiteral("docx")).arg(pages).toStdString());
}

void BM_NativeTemplateRead(benchmark::State& state)
{
    const int format = int(state.range(0)), pages = int(state.range(1));
    const QByteArray package = fixture(format, pages);
    int placeholders = 0;
    // Each iteration builds the template again from the same in-memory bytes, so the time covers
    // parsing and preparation only, with no file access.
    for (auto _ : state) {
        NativeTemplate tpl(package);
        placeholders = tpl.placeholderCount();
    }
    state.counters["placeholders"] = placeholders;
    setLabel(state, format, pages);
}
BENCHMARK(BM_NativeTemplateRead)->Args({0, 1})->Args({1, 1})->Args({0, 20})->Args({1, 20})->Unit(benchmark::kMillisecond);

void BM_NativeFill(benchmark::State& state)
{
    const int format = int(state.range(0)), pages = int(state.range(1));
    const NativeTemplate tpl(fixture(format, pages));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copia.") + NativeSuffix(tpl.format()));
    std::vector<OfficeRecord> records;
    // A thousand prepared records are cycled through, so building the record stays out of the
    // timed loop. Each copy overwrites the same output file.
    for (int i = 0; i < 1000; ++i)
        records.push_back(recordOf(i));
    size_t i = 0;
    for (auto _ : state)
        tpl.FillTo(records[i++ % records.size()], path);
    state.counters["fields"] = double(std::size(kFields));
    state.counters["placeholders"] = tpl.placeholderCount();
    setLabel(state, format, pages);
}
// Real time is reported because each copy writes a file, and waiting on that I/O would not show in
// CPU time.
BENCHMARK(BM_NativeFill)->Args({0, 1})->Args({1, 1})->Args({0, 20})->Args({1, 20})->Unit(benchmark::kMillisecond)->UseRealTime();

// Memory after 10,000 copies: what the filler keeps per copy shows here.
void BM_NativeFill10000(benchmark::State& state)
{
    const NativeTemplate tpl(makeDocx(1));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copia.docx"));
    // Two hundred warm-up copies run before the baseline is taken, so one-time allocations don't
    // count as growth.
    for (int i = 0; i < 200; ++i)
        tpl.FillTo(recordOf(i), path);  // warm
    const long before = residentKb();
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10000; ++i)
            tpl.FillTo(recordOf(i), path);
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["rss_growth_kb"] = double(residentKb() - before);
    // With one iteration, for example 5,000 ms spread over 10,000 copies gives 0.5 ms per copy.
    state.counters["ms_per_copy"] = ms / (double(state.iterations()) * 10000);
}
BENCHMARK(BM_NativeFill10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OfficeFill(benchmark::State& state)
{
    if (!LibreOfficeSuite::OfficeInstalled()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    const int format = int(state.range(0)), pages = int(state.range(1));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("modelo.") + (format == 0 ? QStringLiteral("odt") : QStringLiteral("docx")));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(fixture(format, pages));
    }
    LibreOfficeSuite suite;
    suite.OpenOfficeStart();
    DocumentFiller filler(suite);
    const OfficePropertyList hidden = OfficeSuite::OpenOfficeProperty(QStringLiteral("Hidden"), true);
    // Each copy is stored in the template's own format, writer8 for .odt or "MS Word 2007 XML" for
    // .docx, to match what the native filler writes.
    const OfficePropertyList filter = OfficeSuite::OpenOfficeProperty(
        QStringLiteral("FilterName"), format == 0 ? QStringLiteral("writer8") : QStringLiteral("MS Word 2007 XML"));
    const QString out = OfficeFileUrl(dir.filePath(QStringLiteral("copia.") + QFileInfo(file).suffix()));
    int i = 0;
    for (auto _ : state) {
        // Every iteration loads the untouched template again, so the placeholders are there to be
        // replaced. The result overwrites the same output file.
        OfficeDocumentPtr copy = suite.OpenOfficeLoad(OfficeFileUrl(file), hidden);
        filler.FillOpenOfficeCopy(copy, recordOf(i++));
        suite.OpenOfficeStore(copy, out, filter);
        suite.OpenOfficeDispose(copy);
    }
    setLabel(state, format, pages);
}
BENCHMARK(BM_OfficeFill)->Args({0, 1})->Args({1, 1})->Args({0, 20})->Args({1, 20})->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Google Benchmark's own main is used here, and no Qt application object is created in this file.
BENCHMARK_MAIN();
