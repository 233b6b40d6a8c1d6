// SPDX-License-Identifier: MIT
// The face-name list of the Options dialog: FillFontList and EnumFontCallback.
#include "mdlApi.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QSet>
#include <QtTest>

// Checks that a combo box is filled with installed font names and that the per-font callback
// inserts one name at a time. The fill tests compare the box with what QFontDatabase reports, so
// they depend on the machine's fonts, while the callback tests feed fixed names. Each test builds
// its own QComboBox, so no state passes between them, and the boxes are read back as string lists
// for comparison.
class tst_appear_fonts : public QObject {
    Q_OBJECT

private slots:
    void listHoldsEveryFamilyOnceSorted();
    void fillEmptiesTheListFirst();
    void callback_data();
    void callback();
    void callbackKeepsTheListSorted();
};

namespace {

QStringList Entries(const QComboBox& list)
{
    QStringList r;
    for (int i = 0; i < list.count(); ++i)
        r << list.itemText(i);
    return r;
}

bool SortedCaseInsensitive(const QStringList& names)
{
    // Starts at the second name, so empty and one-name lists count as sorted; names differing only
    // in case may stand in either order.
    for (int i = 1; i < names.size(); ++i)
        if (QString::compare(names[i - 1], names[i], Qt::CaseInsensitive) > 0)
            return false;
    return true;
}

} // namespace

void tst_appear_fonts::listHoldsEveryFamilyOnceSorted()
{
    QComboBox list;
    mdlApi::FillFontList(list);
    const QStringList names = Entries(list);
    QVERIFY(!names.isEmpty());
    // A QComboBox selects its first item when filled from empty, so the fill has to leave the
    // selection cleared.
    QCOMPARE(list.currentIndex(), -1);
    // The set compares case-sensitively: "Arial" and "arial" would count as two names.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    QVERIFY(SortedCaseInsensitive(names));

    // Every installed family is there by its face name (without a foundry).
    for (QString family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        // Qt may report "Name [Foundry]"; here the bracket is found at 4 and the cut leaves
        // "Name". Without a suffix the index is -1 and the name stays whole.
        const qsizetype bracket = family.indexOf(QLatin1String(" ["));
        if (bracket > 0)
            family.truncate(bracket);
        QVERIFY2(names.contains(family), qPrintable(family));
    }
    for (const QString& name : names)
        QVERIFY2(!name.contains(QLatin1Char('[')) && !name.isEmpty(), qPrintable(name));
}

void tst_appear_fonts::fillEmptiesTheListFirst()
{
    QComboBox list;
    list.addItems({QStringLiteral("Zzz Not A Font"), QStringLiteral("Aaa Not A Font")});
    mdlApi::FillFontList(list);
    QVERIFY(list.findText(QStringLiteral("Zzz Not A Font")) < 0);
    QVERIFY(list.findText(QStringLiteral("Aaa Not A Font")) < 0);
    QComboBox fresh;
    mdlApi::FillFontList(fresh);
    QCOMPARE(Entries(list), Entries(fresh));
}

void tst_appear_fonts::callback_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("added");
    QTest::newRow("plain") << "Arial"
                           << "Arial";
    // The explicit length of 14 carries the NUL and the text after it into the QString; without it
    // the conversion would stop at "Tahoma".
    QTest::newRow("cut at NUL") << QString::fromUtf16(u"Tahoma\0garbage", 14) << "Tahoma";
    QTest::newRow("long name kept whole") << "A Family Name Longer Than Thirty-Two Bytes"
                                          << "A Family Name Longer Than Thirty-Two Bytes";
    QTest::newRow("not ASCII") << QString::fromUtf8("Noto Sans \u4E2D\u6587")
                               << QString::fromUtf8("Noto Sans \u4E2D\u6587");
}

void tst_appear_fonts::callback()
{
    QFETCH(QString, face);
    QFETCH(QString, added);
    QComboBox list;
    mdlApi::EnumLogFont elf{face};
    QCOMPARE(mdlApi::EnumFontCallback(elf, nullptr, 4, &list), int32_t(1));
    QCOMPARE(Entries(list), QStringList{added});
}

void tst_appear_fonts::callbackKeepsTheListSorted()
{
    QComboBox list;
    for (const char* name : {"Verdana", "arial", "Courier New", "Tahoma", "Arial", "MS Sans Serif", "courier"}) {
        mdlApi::EnumLogFont elf{QString::fromLatin1(name)};
        mdlApi::EnumFontCallback(elf, nullptr, 0, &list);
    }
    // "Arial" comes before "arial" although it was added later, so insertion order does not decide
    // between names equal but for case.
    QCOMPARE(Entries(list),
             (QStringList{"Arial", "arial", "courier", "Courier New", "MS Sans Serif", "Tahoma", "Verdana"}));
}

QTEST_MAIN(tst_appear_fonts)
#include "tst_appear_fonts.moc"
