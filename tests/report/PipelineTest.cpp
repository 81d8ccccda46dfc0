// CSV and in-memory pipelines: reading, types, errors, master/detail links.
#include "report/Pipeline.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velta::report;

namespace {

// Both CSV readers take the same files the same way: parsed into memory, and read where the
// file lies (the file reader re-reads each row from the file when the report reaches it).
class CsvPipeline : public ::testing::TestWithParam<bool> {
protected:
    // With the parameter false, the bytes are parsed in memory. With true, they are written to
    // x.csv in the test's temporary directory and read by a CsvFilePipeline. Both readers get
    // identical input, and both report errors under the name "x.csv".
    std::unique_ptr<RowPipeline> read(const QByteArray& csv)
    {
        if (!GetParam())
            return parseCsvPipeline(csv, QStringLiteral("X"), QStringLiteral("x.csv"));
        QFile f(dir_.filePath(QStringLiteral("x.csv")));
        // Truncate matters because ErrorsNameTheLine rewrites the same file for each case. A
        // shorter case must not keep the tail of a longer earlier one.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(csv);
        f.close();
        return std::make_unique<CsvFilePipeline>(f.fileName(), QStringLiteral("X"));
    }
    // Each parameterised test gets its own directory, removed with its files when the fixture is
    // destroyed.
    QTemporaryDir dir_;
};

// The name generator gives the two instances the suffixes "Memory" and "File".
INSTANTIATE_TEST_SUITE_P(Readers, CsvPipeline, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST_P(CsvPipeline, ReadsQuotedValuesAndTypes)
{
    // Types follow the colon in the header. Row 1 has a quoted comma and doubled quotes, then
    // comes a blank CRLF line, and the second data row has a quoted newline and empty trailing
    // values. The base64 field is compared below against a two-byte array.
    const auto p = read("ID:int,NOME,VALOR:number,DIA:date,BIN:base64\r\n"
                        "1,\"Silva, \"\"Zé\"\"\",1.5,2024-03-05,AAE=\r\n"
                        "\r\n"
                        "2,\"duas\nlinhas\",,,\n");
    EXPECT_EQ(p->fieldNames(), (QStringList{"ID", "NOME", "VALOR", "DIA", "BIN"}));
    p->first();
    // "id" finds the field "ID", so lookup by name ignores case.
    EXPECT_EQ(p->value(QStringLiteral("id")).toLongLong(), 1);
    EXPECT_EQ(p->value(QStringLiteral("NOME")).toString(), QString::fromUtf8("Silva, \"Zé\""));
    EXPECT_DOUBLE_EQ(p->value(2).toDouble(), 1.5);
    EXPECT_EQ(p->value(3).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(p->value(4).toByteArray(), QByteArray("\0\1", 2));
    // The blank line is skipped, so the second row read is the one with "duas\nlinhas".
    p->next();
    EXPECT_EQ(p->value(1).toString(), QStringLiteral("duas\nlinhas"));
    EXPECT_TRUE(p->value(2).isNull());
    p->next();
    EXPECT_TRUE(p->eof());
    // Past the last row, values read as null and do not throw. Only an unknown field name throws.
    EXPECT_TRUE(p->value(0).isNull());
    EXPECT_THROW(p->value(QStringLiteral("NOPE")), ReportError);
}

TEST_P(CsvPipeline, ErrorsNameTheLine)
{
    // Each case pairs an input with words its message must contain. The last case shows that blank
    // lines still count toward line numbers.
    const std::pair<const char*, const char*> cases[] = {
        {"", "line 1: no header line"},
        {"A,A\n", "line 1: the field A is named twice"},
        {"A:blob\n", "line 1: unknown type 'blob'"},
        {"A,B\n1,2\n3\n", "line 3: 1 values where the header names 2 fields"},
        {"A\n\"open\n", "line 2: a quoted value is not closed"},
        {"A\nx\"y\n", "line 2: a quote inside an unquoted value"},
        {"A:int\n1\nzz\n", "line 3: 'zz' is not a valid value of the field A"},
        {"A:date\n2024-13-01\n", "line 2:"},
        {"A\n\n\nx\"y\n", "line 4: a quote inside an unquoted value"},
    };
    // read() is expected to throw. If it returns, ADD_FAILURE records the input and the loop goes
    // on to the next case.
    for (const auto& [csv, words] : cases) {
        try {
            read(QByteArray(csv));
            ADD_FAILURE() << csv;
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("x.csv, ")) && e.text().contains(QLatin1String(words)))
                << e.what();
        }
    }
}

// A detail read from its file follows its master: its rows are re-read out of file order.
TEST_P(CsvPipeline, DetailRowsComeBackForEachMaster)
{
    // Rows for masters 2 and 1 are interleaved in the file, and master 3 has no rows. Master 2
    // comes twice, so the same detail rows must be found again.
    const auto detail = read("ID_M:int,V\n2,b1\n1,a1\n2,b2\n1,a2\n");
    MemoryPipeline master(QStringLiteral("M"), {QStringLiteral("ID")});
    for (int id : {2, 1, 2, 3})
        master.addRow({id});
    detail->linkToMaster(&master, QStringLiteral("ID"), QStringLiteral("ID_M"));
    QStringList seen;
    for (master.first(); !master.eof(); master.next()) {
        QStringList rows;
        for (detail->first(); !detail->eof(); detail->next())
            rows << detail->value(1).toString();
        seen << rows.join(u',');
    }
    EXPECT_EQ(seen, (QStringList{"b1,b2", "a1,a2", "b1,b2", ""}));
}

TEST(MemoryPipeline, DetailFollowsItsMaster)
{
    MemoryPipeline master(QStringLiteral("M"), {QStringLiteral("ID")});
    MemoryPipeline detail(QStringLiteral("D"), {QStringLiteral("ID_M"), QStringLiteral("V")});
    master.addRow({1});
    master.addRow({2.0});
    master.addRow({3});
    detail.addRow({QLatin1String("2"), QLatin1String("b1")});
    detail.addRow({1, QLatin1String("a1")});
    detail.addRow({2, QLatin1String("b2")});
    detail.addRow({1.0, QLatin1String("a2")});
    // Field names are given in lower case and still match "ID" and "ID_M".
    detail.linkToMaster(&master, QStringLiteral("id"), QStringLiteral("id_m"));
    QStringList seen;
    for (master.first(); !master.eof(); master.next()) {
        QStringList rows;
        for (detail.first(); !detail.eof(); detail.next())
            rows << detail.value(1).toString();
        seen << rows.join(u',');
    }
    // Numbers match by value (1 and 1.0), and a number matches its text ("2" read from a file).
    EXPECT_EQ(seen, (QStringList{"a1,a2", "b1,b2", ""}));
    // Linking fails on a master field that does not exist, and also when a pipeline is made its
    // own master.
    EXPECT_THROW(detail.linkToMaster(&master, QStringLiteral("NOPE"), QStringLiteral("ID_M")), ReportError);
    EXPECT_THROW(detail.linkToMaster(&detail, QStringLiteral("V"), QStringLiteral("V")), ReportError);
}

// add() takes either a borrowed pointer or an owned unique_ptr. A second name that differs only in
// case is refused.
TEST(PipelineSet, FindsByUserNameWithoutRegardToCase)
{
    PipelineSet set;
    MemoryPipeline outside(QStringLiteral("Clientes"), {});
    set.add(&outside);
    set.add(std::make_unique<MemoryPipeline>(QStringLiteral("PEDIDO"), QStringList{}));
    EXPECT_EQ(set.find(QStringLiteral("CLIENTES")), &outside);
    EXPECT_EQ(set.get(QStringLiteral("pedido")).userName(), QStringLiteral("PEDIDO"));
    EXPECT_EQ(set.find(QStringLiteral("x")), nullptr);
    EXPECT_THROW(set.get(QStringLiteral("x")), ReportError);
    EXPECT_THROW(set.add(std::make_unique<MemoryPipeline>(QStringLiteral("pedido"), QStringList{})), ReportError);
}

} // namespace

// Row starts of a CSV read where it lies: every row found again, in and out of order, whatever
// the distance between rows (one byte, several, past 4 GiB) and on both sides of every mark.
TEST(RowOffsets, EveryRowStartComesBack)
{
    RowOffsets offsets;
    std::vector<qint64> starts;
    // The pairs 127/128 and 16383/16384 put gaps one below and exactly at a power of two.
    // 5'000'000'000 pushes offsets past 4 GiB, and the added i % 7 keeps the cycle of gaps from
    // repeating exactly. For example, the first starts are 17, 18 (17+1+0) and 146 (18+127+1).
    const qint64 steps[] = {1, 127, 128, 16383, 16384, 90, 5'000'000'000, 2};
    qint64 at = 17;
    for (int i = 0; i < 1000; ++i) {
        starts.push_back(at);
        offsets.push(at);
        at += steps[i % std::size(steps)] + (i % 7);
    }
    // shrink() runs after all pushes, and every lookup below must still give the pushed value.
    offsets.shrink();
    ASSERT_EQ(offsets.size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(offsets.at(i), starts[i]) << i;
    // The reverse pass checks lookups out of insertion order.
    for (std::size_t i = starts.size(); i-- > 0;)
        ASSERT_EQ(offsets.at(i), starts[i]) << i;
    // An index equal to size() throws, and so does index 0 of an empty RowOffsets.
    EXPECT_THROW(offsets.at(starts.size()), std::out_of_range);
    EXPECT_THROW(RowOffsets().at(0), std::out_of_range);
}
