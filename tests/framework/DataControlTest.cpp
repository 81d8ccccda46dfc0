// The data-control binding on a child list that has no detail screen.
#include "db/DataSetFixture.h"
#include "framework/CommandButton.h"
#include "framework/vlDataControl.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace velta;

TEST(DataControl, ChildSaveAndInsertPostsInsertsAndRunsTheOwnHandlerWithoutAScreen)
{
    test::DataSetDb db(QStringLiteral("sqlite"));
    auto c = db.chain();
    c.cds->Open();
    QWidget owner;
    QStringList log;
    CommandButton add(QStringLiteral("b_adiciona"), QStringLiteral("+"), QString(), &owner);
    // The button's own handler only logs the dataset state at the moment it runs; the single entry
    // expected below shows it ran after the control had posted and started a new row.
    add.OnClick = [&](QObject*) {
        log << QStringLiteral("own:%1").arg(int(c.cds->State()));
    };
    // No detail form is set on the control, so the posting happens straight from the button on the
    // owner.
    TvlDataControl control(&owner);
    control.setMainTable(c.cds.get());
    control.setButtonPostInsert(&add);

    c.cds->Append();
    c.cds->FieldByName(QStringLiteral("ID")).setValue(9);
    c.cds->FieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("NOVA"));
    QTest::mouseClick(&add, Qt::LeftButton);
    EXPECT_EQ(db.valueOf(9, QStringLiteral("NOME")).toString(), QStringLiteral("NOVA"));
    EXPECT_EQ(c.cds->State(), db::DataSetState::Insert); // a new child row is started
    EXPECT_EQ(log, QStringList{QStringLiteral("own:%1").arg(int(db::DataSetState::Insert))});
    EXPECT_EQ(control.DetailForm(), nullptr);
    // No change is left pending, because the posted row was applied; valueOf reads it back from
    // the database above.
    EXPECT_EQ(c.cds->ChangeCount(), 0);
}
