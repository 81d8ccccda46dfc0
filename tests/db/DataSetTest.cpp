/*
 * Exercises the client dataset that the fixture wires to a data source: how fields are typed, the
 * order of states and events, navigation and bookmarks, cached changes and reverting them,
 * filters, indexes, Locate and Lookup, fetching in packets, master-detail parameter links, and
 * Refresh. Most tests loop over every configured backend; the rest use sqlite only. Expected row
 * lists assume the fixture's default table of five rows in ID order. The column helper reads whole
 * views and returns the cursor to where it was, so the cursor-position checks that follow it still
 * hold.
 */
#include "DataSetFixture.h"

#include "db/DbError.h"
#include "db/FilterExpression.h"

#include <gtest/gtest.h>

using namespace velta::db;
using velta::test::DataSetDb;

namespace {

// Shorthand used throughout for field names, filter texts and expected values.
QString S(const char* s)
{
    return QString::fromUtf8(s);
}

// Reads one field of every row in the current view, in view order, so the filter and the index are
// applied. It then goes back to the row that was current, so a call between two cursor checks does
// not move the cursor.
QStringList column(ClientDataSet& ds, const QString& name)
{
    QStringList out;
    // A null bookmark skips the return, and the cursor is left at Eof after the loop.
    const Bookmark here = ds.GetBookmark();
    // Paired with EnableControls below; all the scrolling done by the walk happens between the two
    // calls.
    ds.DisableControls();
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(name).AsString();
    if (here)
        ds.GotoBookmark(here);
    ds.EnableControls();
    return out;
}

} // namespace

TEST(ClientDataSet, OpensWithTypedFieldsAndWholeLargeObjects)
{
    for (const QString& backend : velta::test::backends()) {
        SCOPED_TRACE(backend.toStdString());
        DataSetDb db(backend);
        // Every byte is set from its index modulo 251 rather than left as one repeated value, so a
        // truncated or shifted read would not compare equal.
        QByteArray blob(300000, '\0');
        for (int i = 0; i < blob.size(); ++i)
            blob[i] = char(i % 251);
        // Written before the chain opens, so Open reads the large object back whole.
        db.main().Execute(QStringLiteral("UPDATE %1 SET DOC = :D WHERE ID = 2").arg(db.table()),
                          {{QStringLiteral("D"), blob}});
        auto c = db.chain();
        c.cds->Open();
        EXPECT_EQ(c.cds->RecordCount(), 5);
        // The lookup by "id" finds ID, so field names do not depend on case.
        EXPECT_EQ(c.cds->FieldByName(S("id")).DataType(), FieldType::Float);
        EXPECT_EQ(c.cds->FieldByName(S("QTD")).DataType(), FieldType::Integer);
        EXPECT_EQ(c.cds->FieldByName(S("NOME")).DataType(), FieldType::String);
        EXPECT_EQ(c.cds->FieldByName(S("DOC")).DataType(), FieldType::Blob);
        // The variant held by Value follows the field type: double for Float, int for Integer.
        EXPECT_EQ(c.cds->FieldByName(S("ID")).Value().typeId(), QMetaType::Double);
        EXPECT_EQ(c.cds->FieldByName(S("QTD")).Value().typeId(), QMetaType::Int);
        // ASSERT, since the blob comparison below only means anything on the row with ID 2.
        ASSERT_TRUE(c.cds->Locate(S("ID"), 2));
        EXPECT_EQ(c.cds->FieldByName(S("DOC")).AsBytes(), blob);
        EXPECT_TRUE(c.cds->FieldByName(S("ID")).inKey());
        EXPECT_FALSE(c.cds->FieldByName(S("NOME")).inKey());
        // An unknown name throws instead of returning an empty field.
        EXPECT_THROW(c.cds->FieldByName(S("NADA")), DbError);
        // Attributes set on fields survive a reopen.
        c.cds->FieldByName(S("NOME")).setDisplayLabel(S("Nome"));
        // Close and Open keep the field objects, so the display label set above is still there.
        c.cds->Close();
        c.cds->Open();
        EXPECT_EQ(c.cds->FieldByName(S("NOME")).DisplayLabel(), S("Nome"));
    }
}

TEST(ClientDataSet, StatesAndEventsRunInOrder)
{
    DataSetDb db(QStringLiteral("sqlite"));
    auto c = db.chain();
    QStringList log;
    // Builds a handler that logs its own name with the dataset state at the moment it fires; name
    // points to a string literal, so it outlives the handler.
    auto rec = [&](const char* name) {
        return [&log, name](ClientDataSet* ds) {
            log << QStringLiteral("%1:%2").arg(QLatin1String(name)).arg(int(ds->State()));
        };
    };
    // Wraps the handler the chain already installed instead of replacing it, and calls that
    // handler first.
    c.cds->AfterOpen = [&, inner = c.cds->AfterOpen](ClientDataSet* ds) {
        inner(ds);
        log << QStringLiteral("AfterOpen:%1").arg(int(ds->State()));
    };
    c.cds->BeforeInsert = rec("BeforeInsert");
    c.cds->OnNewRecord = rec("OnNewRecord");
    c.cds->AfterInsert = rec("AfterInsert");
    c.cds->BeforeEdit = rec("BeforeEdit");
    c.cds->AfterEdit = rec("AfterEdit");
    c.cds->BeforePost = rec("BeforePost");
    c.cds->AfterPost = rec("AfterPost");
    c.cds->BeforeCancel = rec("BeforeCancel");
    c.cds->AfterCancel = rec("AfterCancel");
    c.cds->BeforeDelete = rec("BeforeDelete");
    c.cds->AfterDelete = rec("AfterDelete");
    c.cds->BeforeScroll = rec("BeforeScroll");
    c.cds->AfterScroll = rec("AfterScroll");
    QStringList signalsSeen;
    // Records every state change that the data source reports, independent of the dataset
    // callbacks.
    QObject::connect(c.source.get(), &DataSource::stateChanged,
                     [&] { signalsSeen << QStringLiteral("state:%1").arg(int(c.source->State())); });

    // One action on the dataset and the exact callback log it must produce.
    struct Step {
        const char* what;
        std::function<void(ClientDataSet&)> run;
        QStringList events;
    };
    // States: 0 inactive, 1 browse, 2 edit, 3 insert.
    const std::vector<Step> steps = {
        {"open", [](ClientDataSet& d) { d.Open(); }, {S("AfterOpen:1"), S("AfterScroll:1")}},
        {"next", [](ClientDataSet& d) { d.Next(); }, {S("BeforeScroll:1"), S("AfterScroll:1")}},
        {"edit",
         [](ClientDataSet& d) {
             d.Edit();
             d.FieldByName(S("NOME")).setValue(S("X"));
         },
         {S("BeforeEdit:1"), S("AfterEdit:2")}},
        {"post", [](ClientDataSet& d) { d.Post(); }, {S("BeforePost:2"), S("AfterPost:1")}},
        {"insert", [](ClientDataSet& d) { d.Insert(); },
         {S("BeforeInsert:1"), S("BeforeScroll:1"), S("OnNewRecord:3"), S("AfterInsert:3"),
          S("AfterScroll:3")}},
        {"cancel", [](ClientDataSet& d) { d.Cancel(); },
         {S("BeforeCancel:3"), S("AfterCancel:1"), S("AfterScroll:1")}},
        {"edit then move posts",
         [](ClientDataSet& d) {
             d.Edit();
             d.FieldByName(S("QTD")).setValue(7);
             d.Next();
         },
         {S("BeforeEdit:1"), S("AfterEdit:2"), S("BeforePost:2"), S("AfterPost:1"),
          S("BeforeScroll:1"), S("AfterScroll:1")}},
        {"delete", [](ClientDataSet& d) { d.Delete(); },
         {S("BeforeDelete:1"), S("AfterDelete:1"), S("AfterScroll:1")}},
        {"last at end", [](ClientDataSet& d) { d.Last(); }, {S("BeforeScroll:1"), S("AfterScroll:1")}},
        {"next at end sets Eof only", [](ClientDataSet& d) { d.Next(); }, {}},
    };
    // The log is cleared before each step, so each expectation covers that step's events alone.
    for (const Step& s : steps) {
        log.clear();
        s.run(*c.cds);
        EXPECT_EQ(log, s.events) << s.what;
    }
    // After Last, the final Next does not move and fires no scroll events; it only sets Eof.
    EXPECT_TRUE(c.cds->Eof());
    EXPECT_EQ(c.cds->ChangeCount(), 2); // BIA edited twice, CAIO deleted
    // The first signal is browse, raised by Open.
    EXPECT_EQ(signalsSeen.first(), S("state:1"));
    EXPECT_TRUE(signalsSeen.contains(S("state:2")));
    EXPECT_TRUE(signalsSeen.contains(S("state:3")));

    // A failing BeforePost keeps the row in edit; a required field must be filled.
    c.cds->Edit();
    // Required and now null, so Post must fail. BeforePost is cleared so that the required check
    // is the only thing that can throw.
    c.cds->FieldByName(S("NOME")).setRequired(true);
    c.cds->FieldByName(S("NOME")).Clear();
    c.cds->BeforePost = nullptr;
    EXPECT_THROW(c.cds->Post(), DbError);
    // The failed Post leaves the row in Edit, so Cancel can still discard the change.
    EXPECT_EQ(c.cds->State(), DataSetState::Edit);
    // Cancel brings back the value as read, so the field is no longer null.
    c.cds->Cancel();
    EXPECT_FALSE(c.cds->FieldByName(S("NOME")).IsNull());
    // Writing outside edit state and writing a read-only field fail.
    EXPECT_THROW(c.cds->FieldByName(S("NOME")).setValue(S("Y")), DbError);
    // Read-only is enforced even in edit state.
    c.cds->FieldByName(S("OBS")).setReadOnly(true);
    c.cds->Edit();
    EXPECT_THROW(c.cds->FieldByName(S("OBS")).setValue(S("Y")), DbError);
    c.cds->Cancel();
}

TEST(ClientDataSet, NavigationBookmarksAndInsertPosition)
{
    DataSetDb db(QStringLiteral("sqlite"));
    auto c = db.chain();
    c.cds->Open();
    // A dataset just opened sits on the first row with Bof set; RecNo counts from 1.
    EXPECT_TRUE(c.cds->Bof());
    EXPECT_EQ(c.cds->RecNo(), 1);
    c.cds->setRecNo(3);
    EXPECT_EQ(c.cds->FieldByName(S("NOME")).AsString(), S("CAIO"));
    const Bookmark b = c.cds->GetBookmark();
    // From row 3 of 5 only two moves are possible. MoveBy returns the count actually moved and
    // leaves Eof set.
    EXPECT_EQ(c.cds->MoveBy(10), 2);
    EXPECT_TRUE(c.cds->Eof());
    c.cds->GotoBookmark(b);
    EXPECT_EQ(c.cds->RecNo(), 3);
    // Insert goes before the current row, Append at the end.
    c.cds->Insert();
    c.cds->FieldByName(S("ID")).setValue(10);
    c.cds->FieldByName(S("NOME")).setValue(S("NOVO"));
    c.cds->Post();
    EXPECT_EQ(c.cds->RecNo(), 3);
    c.cds->Append();
    c.cds->FieldByName(S("ID")).setValue(11);
    c.cds->FieldByName(S("NOME")).setValue(S("FIM"));
    c.cds->Post();
    EXPECT_EQ(column(*c.cds, S("NOME")),
              (QStringList{S("ANA"), S("BIA"), S("NOVO"), S("CAIO"), S("DAVI"), S("EVA"), S("FIM")}));
    // Two inserted rows, two cached changes.
    EXPECT_EQ(c.cds->ChangeCount(), 2);
    // The bookmark follows its row, which is now row 4, so Delete removes that row and not the
    // inserted one.
    c.cds->GotoBookmark(b);
    c.cds->Delete();
    EXPECT_FALSE(c.cds->BookmarkValid(b));
    // updateStatusAt counts from 0: after the delete the rows are ANA 0, BIA 1, NOVO 2.
    EXPECT_EQ(c.cds->updateStatusAt(2), UpdateStatus::Inserted);
    // Discards both inserts and the delete and gives back the five rows as read.
    c.cds->CancelUpdates();
    EXPECT_EQ(column(*c.cds, S("NOME")), DataSetDb::names());
    EXPECT_EQ(c.cds->ChangeCount(), 0);
    // A deleted row never applied vanishes without trace; reverting an edit restores it.
    c.cds->First();
    c.cds->Edit();
    c.cds->FieldByName(S("NOME")).setValue(S("ZED"));
    c.cds->Post();
    // OldValue keeps the value as read while the posted change is cached.
    EXPECT_EQ(c.cds->FieldByName(S("NOME")).OldValue().toString(), S("ANA"));
    // Drops the cached change of this row only, so the change count returns to 0.
    c.cds->RevertRecord();
    EXPECT_EQ(c.cds->FieldByName(S("NOME")).AsString(), S("ANA"));
    EXPECT_EQ(c.cds->ChangeCount(), 0);
}

TEST(ClientDataSet, FiltersByExpressionAndPredicate)
{
    DataSetDb db(QStringLiteral("sqlite"));
    auto c = db.chain();
    c.cds->Open();
    // Clears OBS on the first row, so that "OBS IS NULL" matches exactly one row.
    c.cds->Edit();
    c.cds->FieldByName(S("OBS")).Clear();
    c.cds->Post();
    struct Case {
        const char* filter;
        QStringList names;
        LocateOptions options = {};
    };
    // Some cases have trailing spaces, so a filter may end in whitespace. '_' stands for one
    // character: '_A%' keeps CAIO and DAVI. 'a%' matches nothing unless CaseInsensitive is set.
    // '2' as text is compared with the numeric ID. A quoted column name and a doubled quote inside
    // a literal are accepted.
    const Case cases[] = {
        {"NOME LIKE '%A%' ", {S("ANA"), S("BIA"), S("CAIO"), S("DAVI"), S("EVA")}},
        {"NOME LIKE 'B%' ", {S("BIA")}},
        {"NOME LIKE '%A' ", {S("ANA"), S("BIA"), S("EVA")}},
        {"NOME LIKE '_A%'", {S("CAIO"), S("DAVI")}},
        {"NOME LIKE 'a%'", {}},
        {"NOME LIKE 'a%'", {S("ANA")}, LocateOption::CaseInsensitive},
        {"ID = 3", {S("CAIO")}},
        {"QTD >= 30 AND QTD < 50", {S("CAIO"), S("DAVI")}},
        {"ID <= '2'", {S("ANA"), S("BIA")}},
        {"NOME <> 'ANA' AND NOT (ID > 3)", {S("BIA"), S("CAIO")}},
        {"ID = 1 OR ID = 5", {S("ANA"), S("EVA")}},
        {"OBS IS NULL", {S("ANA")}},
        {"\"OBS\" IS NOT NULL AND NOME = 'it''s'", {}},
        {"NOME > 'C'", {S("CAIO"), S("DAVI"), S("EVA")}},
    };
    // The options are set before the text, so each case is parsed with its own case sensitivity.
    for (const Case& k : cases) {
        c.cds->setFilterOptions(k.options);
        c.cds->setFilter(S(k.filter));
        c.cds->setFiltered(true);
        EXPECT_EQ(column(*c.cds, S("NOME")), k.names) << k.filter;
        // RecordCount counts only the rows that pass the filter.
        EXPECT_EQ(c.cds->RecordCount(), k.names.size()) << k.filter;
    }
    c.cds->setFiltered(false);
    EXPECT_EQ(c.cds->RecordCount(), 5);
    // A filter that does not parse, or that names an unknown field, throws at setFilter and not
    // when the view is read.
    EXPECT_THROW(c.cds->setFilter(S("NOME LIKE")), DbError);
    EXPECT_THROW(c.cds->setFilter(S("NADA = 1")), DbError);

    // The predicate sees each candidate row through the fields.
    c.cds->setFilter(QString());
    // Keeps the rows whose QTD is a multiple of 20: BIA and DAVI.
    c.cds->OnFilterRecord = [](ClientDataSet* ds) { return ds->FieldByName(S("QTD")).AsInteger() % 20 == 0; };
    c.cds->setFiltered(true);
    EXPECT_EQ(column(*c.cds, S("NOME")), (QStringList{S("BIA"), S("DAVI")}));
    // A posted row that leaves the filter leaves the view.
    c.cds->First();
    c.cds->Edit();
    c.cds->FieldByName(S("QTD")).setValue(21);
    c.cds->Post();
    EXPECT_EQ(column(*c.cds, S("NOME")), (QStringList{S("DAVI")}));
}

// '%' matches any run of characters, including none, and '_' matches exactly one. "abcbc" against
// "a%bc" needs backtracking: '%' first takes nothing, "bc" matches at offset 1 but text is left
// over, so '%' grows until "bc" ends the text at offset 3.
TEST(FilterExpression, LikeMatchesPatterns)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"abc", "abc", true},   {"abc", "a%", true},   {"abc", "%c", true},
        {"abc", "%b%", true},   {"abc", "a_c", true},  {"abc", "a_", false},
        {"abc", "%x%", false},  {"", "%", true},       {"a%c", "a%c", true},
        {"aXbXc", "a%b%c", true}, {"abcbc", "a%bc", true}, {"ab", "a%b%c", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(likeMatch(S(k.text), S(k.pattern), Qt::CaseSensitive), k.match)
            << k.text << " LIKE " << k.pattern;
}

TEST(ClientDataSet, IndexOrdersAndLocateFinds)
{
    for (const QString& backend : velta::test::backends()) {
        SCOPED_TRACE(backend.toStdString());
        DataSetDb db(backend);
        // Gives EVA the same QTD as BIA (20), so the second key, NOME, must order the tie: BIA
        // before EVA.
        db.main().Execute(QStringLiteral("UPDATE %1 SET QTD = 20 WHERE ID = 5").arg(db.table()));
        auto c = db.chain();
        c.cds->Open();
        // Row 2 is BIA. The check after re-indexing shows that the current row is kept, not the
        // row number.
        c.cds->setRecNo(2); // BIA stays current through re-indexing
        // Fields are separated by ';', and DESC applies to the field it follows.
        c.cds->setIndexFieldNames(S("QTD DESC;NOME"));
        EXPECT_EQ(column(*c.cds, S("NOME")),
                  (QStringList{S("DAVI"), S("CAIO"), S("BIA"), S("EVA"), S("ANA")}));
        EXPECT_EQ(c.cds->FieldByName(S("NOME")).AsString(), S("BIA"));
        c.cds->setIndexFieldNames(S("NOME DESC"));
        EXPECT_EQ(column(*c.cds, S("NOME")).first(), S("EVA"));
        // A posted row moves to its place in the index.
        c.cds->Append();
        c.cds->FieldByName(S("ID")).setValue(9);
        c.cds->FieldByName(S("NOME")).setValue(S("CECI"));
        c.cds->Post();
        EXPECT_EQ(c.cds->RecNo(), 3); // EVA, DAVI, CECI
        // A direction word other than the ones accepted is rejected with DbError.
        EXPECT_THROW(c.cds->setIndexFieldNames(S("NOME SIDEWAYS")), DbError);
        // Empty text removes the index, which brings back the read order that the locate cases
        // expect.
        c.cds->setIndexFieldNames(QString());

        struct Case {
            const char* fields;
            QVariant values;
            LocateOptions options;
            const char* found; // nullptr: not found
        };
        // ID 3 is found from an int, a double or the text "3", so values are converted before
        // comparing. PartialKey without CaseInsensitive misses "dav" against "DAVI". Several
        // fields take a list with one value per field.
        const Case cases[] = {
            {"ID", 3, {}, "CAIO"},
            {"ID", 3.0, {}, "CAIO"},
            {"ID", S("3"), {}, "CAIO"},
            {"NOME", S("dav"), LocateOption::CaseInsensitive | LocateOption::PartialKey, "DAVI"},
            {"NOME", S("dav"), LocateOption::PartialKey, nullptr},
            {"NOME;QTD", QVariantList{S("EVA"), 20}, {}, "EVA"},
            {"NOME;QTD", QVariantList{S("EVA"), 50}, {}, nullptr},
            {"ID", 77, {}, nullptr},
        };
        // Starting from First means a failed Locate must leave the cursor on ANA, which the second
        // check verifies.
        for (const Case& k : cases) {
            c.cds->First();
            const bool found = c.cds->Locate(S(k.fields), k.values, k.options);
            EXPECT_EQ(found, k.found != nullptr) << k.fields;
            EXPECT_EQ(c.cds->FieldByName(S("NOME")).AsString(), S(k.found ? k.found : "ANA")) << k.fields;
        }
        // Lookup returns another field of the matching row, here NOME for ID 4.
        EXPECT_EQ(c.cds->Lookup(S("ID"), 4, S("NOME")).toString(), S("DAVI"));
    }
}

TEST(ClientDataSet, FetchesInPacketsOnDemand)
{
    for (const QString& backend : velta::test::backends()) {
        SCOPED_TRACE(backend.toStdString());
        // 23 rows read in packets of 10: two full packets and one of 3.
        DataSetDb db(backend, 23);
        auto c = db.chain();
        c.cds->setPacketRecords(10);
        std::vector<std::pair<int, int>> fetched;
        QObject::connect(c.source.get(), &DataSource::rowsFetched,
                         [&](int a, int b) { fetched.emplace_back(a, b); });
        c.cds->Open();
        // Open fetches only the first packet.
        EXPECT_EQ(c.cds->RecordCount(), 10);
        EXPECT_FALSE(c.cds->allFetched());
        // Another statement on the same connection between packets loses nothing.
        EXPECT_EQ(db.main().Execute(QStringLiteral("UPDATE %1 SET OBS = 'z' WHERE ID = 1").arg(db.table())), 1);
        // Moving past row 10 fetches exactly one more packet. rowsFetched reports 0-based
        // inclusive positions 10 to 19, which are rows 11 to 20.
        c.cds->setRecNo(10);
        c.cds->Next();
        EXPECT_EQ(c.cds->RecordCount(), 20);
        EXPECT_EQ(c.cds->FieldByName(S("ID")).AsInteger(), 11);
        EXPECT_EQ(fetched, (std::vector<std::pair<int, int>>{{10, 19}}));
        // Last fetches everything left, 3 rows, after which GetNextPacket has nothing to return
        // and gives 0.
        c.cds->Last();
        EXPECT_EQ(c.cds->RecordCount(), 23);
        EXPECT_TRUE(c.cds->allFetched());
        EXPECT_EQ(c.cds->FieldByName(S("ID")).AsInteger(), 23);
        EXPECT_EQ(c.cds->GetNextPacket(), 0);
        // Locate looks beyond the fetched rows.
        c.cds->Close();
        c.cds->Open();
        EXPECT_TRUE(c.cds->Locate(S("ID"), 22));
        EXPECT_EQ(c.cds->RecNo(), 22);
    }
}

TEST(ClientDataSet, DetailFollowsMasterThroughParameters)
{
    for (const QString& backend : velta::test::backends()) {
        SCOPED_TRACE(backend.toStdString());
        DataSetDb db(backend);
        const QString items = db.table() + QStringLiteral("_I");
        db.main().Execute(QStringLiteral("CREATE TABLE %1 (ID_PAI NUMERIC(15), ITEM VARCHAR(20))").arg(items));
        for (const auto& [pai, item] : std::vector<std::pair<int, const char*>>{
                 {1, "a1"}, {1, "a2"}, {2, "b1"}, {3, "c1"}, {3, "c2"}, {3, "c3"}})
            db.main().Execute(QStringLiteral("INSERT INTO %1 VALUES (:P, :I)").arg(items),
                              {{S("P"), double(pai)}, {S("I"), S(item)}});

        SimpleDataSet master(&db.main());
        master.setObjectName(S("RBspd_CLIENTE"));
        master.setCommandText(QStringLiteral("SELECT ID, NOME FROM %1 ORDER BY ID").arg(db.table()));
        DataSource masterSource(&master);
        SimpleDataSet detail(&db.main());
        // The parameter is written :id, yet ParamByName finds it as "ID": parameter names do not
        // depend on case.
        detail.setCommandText(QStringLiteral("SELECT ITEM FROM %1 WHERE ID_PAI = :id ORDER BY ITEM").arg(items));
        detail.setMasterSource(&masterSource);
        // One parameter, not bound: its value comes from the master's current row until a value is
        // set on it directly.
        ASSERT_EQ(detail.Params().Count(), 1);
        EXPECT_FALSE(detail.ParamByName(S("ID")).Bound());

        master.Open();
        detail.Open();
        EXPECT_EQ(column(detail, S("ITEM")), (QStringList{S("a1"), S("a2")}));
        master.Next();
        EXPECT_EQ(column(detail, S("ITEM")), (QStringList{S("b1")}));
        master.Locate(S("ID"), 3);
        EXPECT_EQ(column(detail, S("ITEM")), (QStringList{S("c1"), S("c2"), S("c3")}));
        master.Last();
        // The master's last row (ID 5) has no items, so the detail is empty.
        EXPECT_TRUE(detail.IsEmpty());
        // A parameter that received a value keeps it; a null value is a value.
        detail.ParamByName(S("ID")).setValue(2);
        master.First();
        EXPECT_EQ(column(detail, S("ITEM")), (QStringList{S("b1")}));
        // A null value stays bound and matches no row, since ID_PAI = NULL is never true.
        detail.ParamByName(S("id")).setValue(QVariant());
        detail.Refresh();
        EXPECT_TRUE(detail.IsEmpty());
        // Without automatic refresh the detail waits for its refresh.
        detail.ParamByName(S("ID")).Clear();
        detail.setRefreshOnMasterScroll(false);
        detail.Refresh();
        // With automatic refresh off, scrolling the master leaves the detail on ID 1's items until
        // Refresh runs.
        master.Next();
        EXPECT_EQ(column(detail, S("ITEM")), (QStringList{S("a1"), S("a2")}));
        detail.Refresh();
        EXPECT_EQ(column(detail, S("ITEM")), (QStringList{S("b1")}));
        // A link naming a field the master lacks fails the detail's open.
        detail.Close();
        detail.setMasterFields(S("ID=NADA"));
        EXPECT_THROW(detail.Open(), DbError);
        if (backend != QLatin1String("sqlite"))
            db.main().Execute(QStringLiteral("DROP TABLE %1").arg(items));
    }
}

TEST(ClientDataSet, RefreshKeepsPositionAndRefusesPendingChanges)
{
    DataSetDb db(QStringLiteral("sqlite"));
    auto c = db.chain();
    c.cds->Open();
    c.cds->Locate(S("ID"), 4);
    // Changes made through the other connection, which this dataset cannot see until Refresh.
    db.other().Execute(QStringLiteral("UPDATE %1 SET NOME = 'DAVID' WHERE ID = 4").arg(db.table()));
    db.other().Execute(QStringLiteral("DELETE FROM %1 WHERE ID = 1").arg(db.table()));
    // Refresh rereads the rows, stays on the row with ID 4 and shows its new NOME; the deleted row
    // is gone, leaving 4.
    c.cds->Refresh();
    EXPECT_EQ(c.cds->FieldByName(S("NOME")).AsString(), S("DAVID"));
    EXPECT_EQ(c.cds->RecordCount(), 4);
    c.cds->Edit();
    c.cds->FieldByName(S("QTD")).setValue(1);
    c.cds->Post();
    // A cached change is pending, so Refresh throws and keeps it.
    EXPECT_THROW(c.cds->Refresh(), DbError);
    EXPECT_EQ(c.cds->ChangeCount(), 1);
}

TEST(Provider, TableNameComesFromTheOuterFrom)
{
    struct Case {
        const char* sql;
        const char* table;
    };
    const Case cases[] = {
        {"SELECT * FROM VELTA.GRUPO_DOCUMENTO ORDER BY 1", "VELTA.GRUPO_DOCUMENTO"},
        {"select a, (select max(x) from other) m from t1, t2 where 1=1", "t1"},
        {"SELECT /* from x */ 'from y' FROM\n  real_t", "real_t"},
        {"SELECT 1", ""},
    };
    // The outer FROM is found past subquery FROMs, comments and string literals and across a
    // newline; the first table of a comma list is taken, and a statement with no FROM gives an
    // empty name.
    for (const Case& k : cases)
        EXPECT_EQ(Provider::tableNameOf(S(k.sql)), S(k.table)) << k.sql;
}
