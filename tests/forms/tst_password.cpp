// SPDX-License-Identifier: MIT
// The "Password Required" box of an open. A file that needs a password asks for it, by File > Open
// and by `quarvel FILE` alike: Cancel ends the open and leaves the window, and the database open
// before, as they were, without a message; a wrong password is refused with "Not a valid password."
// and asked for again; the right one opens the file and lists its tables. The password shows
// nowhere: not in the title, the settings file or a message. The real box, read through QAccessible.
#include "forms/tst_browse_fixture.h"

#include "mdlQuarvel.h"

#include "data/Connection.h"

#include "platform/PasswordPrompt.h"
#include "platform/Settings.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace browse;
using Kind = jetwriter::Database::Protection::Kind;

namespace {

// The password of every file written here: more than ASCII, and of both cases.
const QString kRight = QString::fromUtf8("Pässw0rd-7");

QString badPasswordBox()
{
    return QStringLiteral("Error #: %1\r\nDescription: Not a valid password.").arg(jet::err::BadPassword);
}

// A file that needs a password, what it lists, and one table to show.
struct Locked {
    QString path;
    QString password;   // empty: not known (a header patched to hold one)
    QStringList tables; // the tree's table nodes, in order
    QString table;      // shown by a click: its record count and the first cell of its first row
    int records = 0;
    QString firstCell;
};

struct LockedFiles {
    QTemporaryDir dir;
    QMap<QString, Locked> byName;
    QString damaged; // agile, its description naming a cipher this reader does not know

    LockedFiles()
    {
        const struct {
            const char* name;
            Kind kind;
            unsigned keyBits;
        } kinds[] = {{"Jet password", Kind::JetPassword, 40},
                     {"RC4 CryptoAPI 40-bit", Kind::Rc4CryptoApi, 40},
                     {"RC4 CryptoAPI 128-bit", Kind::Rc4CryptoApi, 128},
                     {"standard AES-128", Kind::Standard, 40},
                     {"agile AES-256", Kind::Agile, 40}};
        for (const auto& k : kinds) {
            jetwriter::Database db;
            jetwriter::addOrders(db, 300);
            auto& s = db.table("Staff");
            s.column("ID", jetwriter::Kind::Long)
                .column("Name", jetwriter::Kind::Text, 30)
                .column("Note", jetwriter::Kind::Memo);
            s.row({7, "Ada", jetwriter::Value::repeat("a long note ", 800)}); // on pages of its own
            s.row({8, "Bert", nullptr});
            db.protection.kind = k.kind;
            db.protection.password = kRight.toStdString();
            db.protection.keyBits = k.keyBits;
            db.protection.spinCount = 1000;
            const QString path = dir.filePath(QString::fromLatin1(k.name).replace(' ', '-') + ".accdb");
            db.write(path.toStdString());
            byName.insert(k.name, {path, kRight, {"Orders", "Staff"}, "Staff", 2, "7"});
        }
        // Plain files whose header was patched to hold a password: the browsing tests' own, and
        // real files of Access 97 and 2000.
        byName.insert("patched header", {files().password, {}, {}, {}, 0, {}});
        for (const char* name : {"testV1997.mdb", "testV2000.mdb"}) {
            QByteArray data = fileBytes(corpus(name));
            if (data.isEmpty())
                continue;
            data[0x42] = char(data[0x42] ^ 0x01);
            const QString path = dir.filePath(QStringLiteral("patched-") + name);
            writeAll(path, data);
            byName.insert(QStringLiteral("patched header, corpus ") + name, {path, {}, {}, {}, 0, {}});
        }
        // The real protected files, with the tables their dumps list.
        const struct {
            const char* name;
            const char* file;
            const char* password;
            int records;
            const char* firstCell;
        } real[] = {{"corpus agile AES-256", "encryption_office-agile-4.4.accdb", "password", 3, "1"},
                    {"corpus RC4 CryptoAPI 40-bit", "db2007-oldenc.accdb", "Test123", 1, "1"},
                    {"corpus Jet password", "password_V2000_with-password.mdb", "password", 3, "1"}};
        for (const auto& r : real) {
            const QString path = corpus(QStringLiteral("protected/") + r.file);
            QFile dump(path + ".expected.jsonl");
            if (!QFile::exists(path) || !dump.open(QIODevice::ReadOnly))
                continue;
            QStringList tables;
            for (const QJsonValue& v : QJsonDocument::fromJson(dump.readLine()).object().value("tables").toArray())
                tables << v.toString();
            byName.insert(r.name, {path, r.password, tables, tables.value(0), r.records, r.firstCell});
        }

        // A file whose description names the cipher DES: the right password gets past the box, and
        // the open fails naming the file.
        damaged = dir.filePath("des.accdb");
        {
            jetwriter::Database db;
            db.table("T").column("A", jetwriter::Kind::Long);
            db.protection.kind = Kind::Agile;
            db.protection.password = kRight.toStdString();
            db.protection.spinCount = 10;
            db.write(damaged.toStdString());
            QByteArray data = fileBytes(damaged);
            const QByteArray aes("cipherAlgorithm=\"AES\"");
            const qsizetype at = data.indexOf(aes);
            if (at > 0)
                data.replace(at, aes.size(), QByteArray("cipherAlgorithm=\"DES\""));
            writeAll(damaged, data);
        }
    }
};

LockedFiles& locked()
{
    static LockedFiles f;
    return f;
}

const Locked& lockedFile(const QString& name)
{
    static const Locked none;
    auto it = locked().byName.constFind(name);
    return it == locked().byName.cend() ? none : *it;
}

// The files whose password is known.
QStringList openable()
{
    QStringList r;
    for (auto it = locked().byName.cbegin(); it != locked().byName.cend(); ++it)
        if (!it->password.isEmpty())
            r << it.key();
    return r;
}

// What a window shows of its database: the tree, the status texts, the command states, the shown
// table, the data control and the connection.
struct Shown {
    QStringList nodes, panels;
    QString states, connectionString, openPath;
    const void* recordset = nullptr;
    int columns = 0, rows = 0, connection = 0;
    bool operator==(const Shown&) const = default;
};

Shown shown(const BrowseFixture& f)
{
    Shown s;
    frmMenu& m = *f.menu;
    for (int i = 1; i <= m.tvTreeView->NodesCount(); ++i)
        s.nodes << m.tvTreeView->Node(i)->Key() + "=" + m.tvTreeView->Node(i)->Text();
    s.panels = QStringList{f.panel(1), f.panel(2), f.panel(3)};
    s.states = f.commandStates();
    s.connectionString = m.dat->ConnectionString();
    s.recordset = m.dat->Recordset().get();
    s.columns = m.datGrid->ColumnsCount();
    s.rows = m.datGrid->gridModel()->rowCount();
    s.connection = m.cnnDatabase->State();
    if (s.connection == ado::adStateOpen)
        s.openPath = QString::fromStdString(m.cnnDatabase->path());
    return s;
}

QString describe(const Shown& s)
{
    return QStringLiteral("%1 | %2 | %3 | %4 | recordset %5, %6 columns, %7 rows | connection %8 %9")
        .arg(s.nodes.join(','), s.panels.join(','), s.states, s.connectionString)
        .arg(s.recordset ? 1 : 0)
        .arg(s.columns)
        .arg(s.rows)
        .arg(s.connection)
        .arg(s.openPath);
}

// The lines of the journal that tell the box and the message boxes apart, in order.
QStringList promptsAndMessages(const BrowseFixture& f)
{
    QStringList r;
    for (const QString& line : f.fakes.journal)
        if (line == QLatin1String("password prompt") || line.startsWith(QLatin1String("msgbox ")))
            r << line;
    return r;
}

// What an open leaves: its steps (the file dialog's left out), the tree, the status texts and the
// command states.
QStringList openOutcome(const BrowseFixture& f)
{
    QStringList r = f.fakes.journal;
    r.removeAll(QStringLiteral("filedialog open"));
    for (int i = 1; i <= f.menu->tvTreeView->NodesCount(); ++i)
        r << QStringLiteral("node ") + f.menu->tvTreeView->Node(i)->Text();
    r << f.panel(1) << f.panel(2) << f.panel(3) << f.commandStates();
    return r;
}

void runPostedCalls(QObject* receiver) { QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall); }

// A secret's forms in stored bytes: UTF-8, UTF-16 and Latin-1.
QList<QByteArray> encodings(const QString& secret)
{
    return {secret.toUtf8(),
            QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * qsizetype(sizeof(char16_t))),
            secret.toLatin1()};
}

QString roleName(QAccessible::Role role)
{
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role), 16);
}

// Every interface below root, reached through child() as an assistive tool walks the tree.
void walk(QAccessibleInterface* root, QList<QAccessibleInterface*>& out, int depth = 0)
{
    if (!root || depth > 20)
        return;
    out << root;
    if (root->role() == QAccessible::EditableText || root->role() == QAccessible::StaticText)
        return;
    for (int i = 0; i < root->childCount(); ++i)
        walk(root->child(i), out, depth + 1);
}

} // namespace

class PasswordTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cancel_data();
    void cancel();
    void wrongPassword_data();
    void wrongPassword();
    void reopenNeedsThePassword_data();
    void reopenNeedsThePassword();
    void rightPassword_data();
    void rightPassword();
    void commandLine_data();
    void commandLine();
    void secretNowhere_data();
    void secretNowhere();
    void boxAccessible_data();
    void boxAccessible();
    void boxMasksAndAnswers_data();
    void boxMasksAndAnswers();
};

void PasswordTest::initTestCase()
{
    QVERIFY(QFileInfo(files().shop).size() > 0);
    QVERIFY(locked().byName.size() >= 6);
    QVERIFY(QFileInfo(locked().damaged).size() > 0);
}

void PasswordTest::cancel_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("tableShown");
    QTest::addColumn<QStringList>("wrong"); // typed before Cancel
    for (auto it = locked().byName.cbegin(); it != locked().byName.cend(); ++it) {
        QTest::newRow(qPrintable(it.key() + ", nothing open")) << it.key() << false << QStringList();
        QTest::newRow(qPrintable(it.key() + ", a table shown")) << it.key() << true << QStringList();
    }
    QTest::newRow("wrong, then Cancel, a table shown") << "agile AES-256" << true << QStringList{"wrong"};
}

// Cancel ends the open as a failed open does, with no message: the tree, the status bar, the data
// control and the connection (the database open before included) keep what they showed, and the
// window works on.
void PasswordTest::cancel()
{
    QFETCH(QString, file);
    QFETCH(bool, tableShown);
    QFETCH(QStringList, wrong);
    const Locked& l = lockedFile(file);
    BrowseFixture f;
    if (tableShown) {
        f.open(files().shop);
        f.click("Orders");
        QCOMPARE(f.commandStates(), kTableShown);
    }
    const Shown before = shown(f);
    f.fakes.journal.clear();
    for (const QString& w : wrong)
        f.fakes.passwordPrompt.answers.push_back(w);
    f.fakes.passwordPrompt.answers.push_back(std::nullopt);
    f.open(l.path);

    QCOMPARE(f.fakes.passwordPrompt.owners, std::vector<QWidget*>(size_t(wrong.size()) + 1, f.menu.get()));
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(wrong.size()));
    // The box asks with the default pointer; the open ends with it.
    if (wrong.isEmpty())
        QCOMPARE(f.fakes.journal,
                 QStringList({"filedialog open", "pointer Hourglass", "doEvents", "pointer Default", "password prompt",
                              "pointer Hourglass", "pointer Default"}));
    QCOMPARE(f.fakes.screen.mousePointer(), platform::MousePointer::Default);
    const Shown after = shown(f);
    QVERIFY2(after == before, qPrintable(describe(before) + "\n" + describe(after)));
    if (tableShown) {
        QCOMPARE(after.openPath, files().shop);
        QCOMPARE(f.panel(3), QStringLiteral("Records: 300"));
    } else {
        QCOMPARE(f.panel(1), QStringLiteral("Tables:"));
    }

    // The window works on: the table shown before still moves, and another file opens.
    if (tableShown) {
        f.menu->objTable->MoveLast();
        QCOMPARE(f.position(), int64_t(299));
    }
    f.open(files().other);
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 2"));
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(wrong.size()));
}

void PasswordTest::wrongPassword_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("wrong");
    QTest::addColumn<bool>("thenRight"); // else Cancel
    for (const QString& name : openable()) {
        const QString right = lockedFile(name).password;
        // None, another case, one letter more, one letter less.
        QTest::newRow(qPrintable(name + ", then right"))
            << name << QStringList{"", right.toUpper(), right + "x", right.chopped(1)} << true;
        QTest::newRow(qPrintable(name + ", then Cancel")) << name << QStringList{"wrong"} << false;
    }
    for (const QString& name : locked().byName.keys())
        if (lockedFile(name).password.isEmpty())
            QTest::newRow(qPrintable(name + ", then Cancel")) << name << QStringList{"", "password"} << false;
}

// Each wrong password gets "Not a valid password." (its error number, through the error box) and the
// box again; the right one then opens the file, Cancel leaves nothing open.
void PasswordTest::wrongPassword()
{
    QFETCH(QString, file);
    QFETCH(QStringList, wrong);
    QFETCH(bool, thenRight);
    const Locked& l = lockedFile(file);
    BrowseFixture f;
    for (const QString& w : wrong)
        f.fakes.passwordPrompt.answers.push_back(w);
    f.fakes.passwordPrompt.answers.push_back(thenRight ? std::optional<QString>(l.password) : std::nullopt);
    f.open(l.path);

    QStringList expected;
    for (qsizetype i = 0; i < wrong.size(); ++i)
        expected << QStringLiteral("password prompt") << QStringLiteral("msgbox ") + badPasswordBox();
    expected << QStringLiteral("password prompt");
    QCOMPARE(promptsAndMessages(f), expected);
    for (const auto& box : f.fakes.messageBox.calls) {
        QCOMPARE(box.icon, platform::MsgIcon::Critical);
        QCOMPARE(box.title, QStringLiteral("Selwend Software Quarvel"));
        QCOMPARE(box.buttons, platform::MsgButtons::OK);
    }
    QCOMPARE(f.fakes.screen.mousePointer(), platform::MousePointer::Default);
    if (thenRight) {
        QCOMPARE(f.menu->cnnDatabase->State(), ado::adStateOpen);
        QCOMPARE(f.panel(1), QStringLiteral("Tables: %1").arg(l.tables.size()));
    } else {
        QCOMPARE(f.menu->cnnDatabase->State(), ado::adStateClosed);
        QCOMPARE(f.menu->tvTreeView->NodesCount(), 0);
        QCOMPARE(f.panel(1), QStringLiteral("Tables:"));
    }
}

void PasswordTest::reopenNeedsThePassword_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("typed");
    for (const QString& name : openable()) {
        QTest::newRow(qPrintable(name + ", none")) << name << QString();
        QTest::newRow(qPrintable(name + ", wrong")) << name << QStringLiteral("wrong");
    }
}

// A protected file open in the window (a table of it shown) is opened again: the box asks again,
// and only the right password opens it; a wrong one, or none, is refused as on the first open, and
// Cancel then leaves it shown as it was.
void PasswordTest::reopenNeedsThePassword()
{
    QFETCH(QString, file);
    QFETCH(QString, typed);
    const Locked& l = lockedFile(file);
    BrowseFixture f;
    f.fakes.passwordPrompt.answers.push_back(l.password);
    f.open(l.path);
    f.click(l.table);
    QCOMPARE(f.commandStates(), kTableShown);
    const Shown before = shown(f);

    f.fakes.passwordPrompt.answers = {typed, std::nullopt};
    f.open(l.path);
    QCOMPARE(f.messages(), QStringList{badPasswordBox()});
    QCOMPARE(f.fakes.passwordPrompt.owners.size(), size_t(3));
    const Shown after = shown(f);
    QVERIFY2(after == before, qPrintable(describe(before) + "\n" + describe(after)));

    f.fakes.passwordPrompt.answers = {l.password};
    f.open(l.path);
    QCOMPARE(f.messages().size(), 1);
    QCOMPARE(f.panel(1), QStringLiteral("Tables: %1").arg(l.tables.size()));
    QCOMPARE(f.commandStates(), kNoTable);
}

void PasswordTest::rightPassword_data()
{
    QTest::addColumn<QString>("file");
    for (const QString& name : openable())
        QTest::newRow(qPrintable(name)) << name;
}

// The right password opens the file as File > Open opens any: its tables in the tree, the status
// texts, the connection and the data control on the file (their texts carry no password), and a
// click shows a table's rows.
void PasswordTest::rightPassword()
{
    QFETCH(QString, file);
    const Locked& l = lockedFile(file);
    BrowseFixture f;
    const QString states = f.commandStates();
    f.fakes.passwordPrompt.answers.push_back(l.password);
    f.open(l.path);
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    QCOMPARE(f.fakes.passwordPrompt.owners, std::vector<QWidget*>{f.menu.get()});
    frmMenu& m = *f.menu;
    QCOMPARE(m.cnnDatabase->State(), ado::adStateOpen);
    QCOMPARE(QString::fromStdString(m.cnnDatabase->path()), l.path);
    QCOMPARE(QString::fromStdString(m.cnnDatabase->Provider()),
             "Microsoft.Jet.OLEDB.4.0;Data Source=" + l.path + ";Persist Security Info=False");
    QCOMPARE(m.dat->ConnectionString(),
             "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + l.path + ";Persist Security Info=False");
    QCOMPARE(m.tvTreeView->Node(1)->Text(), l.path);
    QStringList listed;
    for (int i = 2; i <= m.tvTreeView->NodesCount(); ++i) {
        QCOMPARE(m.tvTreeView->Node(i)->Key(), QStringLiteral("child%1").arg(i - 1));
        listed << m.tvTreeView->Node(i)->Text();
    }
    QCOMPARE(listed, l.tables);
    QCOMPARE(f.panel(1), QStringLiteral("Tables: %1").arg(l.tables.size()));
    QCOMPARE(f.panel(2), QStringLiteral("Fields: 0"));
    QCOMPARE(f.panel(3), QStringLiteral("Records: 0"));
    QCOMPARE(f.commandStates(), states);

    f.click(l.table);
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    QCOMPARE(f.panel(3), QStringLiteral("Records: %1").arg(l.records));
    QCOMPARE(f.commandStates(), kTableShown);
    QCOMPARE(m.datGrid->gridModel()->data(m.datGrid->gridModel()->index(0, 0), Qt::DisplayRole).toString(),
             l.firstCell);
    f.menu->objTable->MoveLast();
    QCOMPARE(f.position(), int64_t(l.records - 1));
    QVERIFY(f.messages().isEmpty());
}

void PasswordTest::commandLine_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("answers"); // typed, in order; "<cancel>" presses Cancel
    for (const QString& name : openable()) {
        QTest::newRow(qPrintable(name + ", wrong then right"))
            << name << QStringList{"wrong", lockedFile(name).password};
        QTest::newRow(qPrintable(name + ", Cancel")) << name << QStringList{"<cancel>"};
    }
    QTest::newRow("patched header, Cancel") << "patched header" << QStringList{"x", "<cancel>"};
}

// `quarvel FILE` asks as File > Open does: the same boxes, owned by the window, the same steps,
// tree and texts.
void PasswordTest::commandLine()
{
    QFETCH(QString, file);
    QFETCH(QStringList, answers);
    const Locked& l = lockedFile(file);
    auto script = [&](BrowseFixture& f) {
        for (const QString& a : answers)
            f.fakes.passwordPrompt.answers.push_back(a == QLatin1String("<cancel>") ? std::nullopt
                                                                                    : std::optional<QString>(a));
    };
    BrowseFixture byDialog;
    script(byDialog);
    byDialog.fakes.journal.clear();
    byDialog.open(l.path);

    BrowseFixture byArgument;
    script(byArgument);
    byArgument.fakes.journal.clear();
    byArgument.menu->OpenFromCommandLine({QStringLiteral("quarvel"), l.path});
    QVERIFY(byArgument.fakes.passwordPrompt.owners.empty()); // nothing before start-up is over
    runPostedCalls(byArgument.menu.get());
    QVERIFY(byArgument.fakes.fileDialogs.dialogs.empty());
    QCOMPARE(byArgument.fakes.passwordPrompt.owners,
             std::vector<QWidget*>(size_t(answers.size()), byArgument.menu.get()));
    QCOMPARE(openOutcome(byArgument), openOutcome(byDialog));
    QCOMPARE(byArgument.messages(), byDialog.messages());
    QCOMPARE(byArgument.menu->cnnDatabase->State(), byDialog.menu->cnnDatabase->State());
    QCOMPARE(byArgument.menu->dat->ConnectionString(), byDialog.menu->dat->ConnectionString());
    QCOMPARE(byArgument.menu->cnnDatabase->State(),
             answers.last() == QLatin1String("<cancel>") ? ado::adStateClosed : ado::adStateOpen);
}

void PasswordTest::secretNowhere_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opens");
    for (const QString& name : openable())
        if (lockedFile(name).password == kRight) // the written files: a password no text here holds
            QTest::newRow(qPrintable(name)) << lockedFile(name).path << true;
    QTest::newRow("a description this reader cannot use") << locked().damaged << false;
}

// A wrong password and the right one, typed in turn, show nowhere: not in the window title, any
// message box, the tree, the status bar, the connection texts, or the settings file the window
// writes (the real one, in the test's configuration folder).
void PasswordTest::secretNowhere()
{
    QFETCH(QString, path);
    QFETCH(bool, opens);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(!config.isEmpty());
    const QString ini = platform::IniSettings::filePath(platform::appExeName());
    QFile::remove(ini);
    const QString wrong = QStringLiteral("Wr0ng-S3cret");

    BrowseFixture f;
    platform::Services::setSettings(nullptr); // the real store, in the configuration folder
    f.fakes.passwordPrompt.answers = {wrong, kRight};
    f.open(path);
    if (opens) {
        QCOMPARE(f.fakes.passwordPrompt.owners.size(), size_t(2));
        QCOMPARE(f.messages(), QStringList{badPasswordBox()});
        f.click(f.menu->tvTreeView->Node(2)->Text());
        QCOMPARE(f.commandStates(), kTableShown);
    } else {
        // Any password gets past the box: the open fails naming the file and what it cannot read,
        // and asks no more.
        QCOMPARE(f.fakes.passwordPrompt.owners.size(), size_t(1));
        QCOMPARE(f.messages().size(), 1);
        QVERIFY2(f.messages()[0].contains(path) && f.messages()[0].contains("DES"), qPrintable(f.messages()[0]));
    }
    SaveGridSettings(0); // as the Options dialog's OK does
    QVERIFY(QFileInfo(ini).size() > 0);

    QStringList texts = f.messages();
    texts << f.menu->windowTitle() << f.panel(1) << f.panel(2) << f.panel(3) << f.menu->dat->ConnectionString()
          << f.fakes.journal;
    for (int i = 1; i <= f.menu->tvTreeView->NodesCount(); ++i)
        texts << f.menu->tvTreeView->Node(i)->Text();
    texts << QString::fromStdString(f.menu->cnnDatabase->Provider())
          << QString::fromStdString(f.menu->cnnDatabase->ConnectionString());
    QCOMPARE(f.menu->windowTitle(), QStringLiteral("Selwend Software Quarvel"));
    for (const QString& secret : {wrong, kRight})
        for (const QString& t : texts)
            QVERIFY2(!t.contains(secret), qPrintable(t));

    int looked = 0;
    for (QDirIterator it(config, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString name = it.next();
        const QByteArray bytes = fileBytes(name);
        ++looked;
        for (const QString& secret : {wrong, kRight})
            for (const QByteArray& form : encodings(secret))
                QVERIFY2(!form.isEmpty() && !bytes.contains(form), qPrintable(name));
    }
    QVERIFY(looked > 0);
    platform::Services::setSettings(&f.fakes.settings);
}

void PasswordTest::boxAccessible_data()
{
    QTest::addColumn<QString>("control"); // object name; "" the box, "label" its caption
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("box") << "" << int(QAccessible::Dialog) << "Password Required";
    QTest::newRow("caption") << "label" << int(QAccessible::StaticText) << "Enter database password:";
    QTest::newRow("field") << "txtPassword" << int(QAccessible::EditableText) << "Password";
    QTest::newRow("OK") << "cmdOK" << int(QAccessible::Button) << "OK";
    QTest::newRow("Cancel") << "cmdCancel" << int(QAccessible::Button) << "Cancel";
}

// The real box, built as the window asks with it and shown without waiting on it: each control is
// reached from the box by role and name, and its parents lead back to the box.
void PasswordTest::boxAccessible()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    BrowseFixture f;
    std::unique_ptr<QDialog> box = platform::QtPasswordPrompt::build(f.menu.get());
    box->show();
    QObject* target = control.isEmpty()     ? static_cast<QObject*>(box.get())
        : control == QLatin1String("label") ? static_cast<QObject*>(box->findChild<QLabel*>())
                                            : box->findChild<QObject*>(control);
    QVERIFY2(target, qPrintable(control));
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(target);
    QVERIFY(i && i->isValid());
    QCOMPARE(roleName(i->role()), roleName(QAccessible::Role(role)));
    QCOMPARE(i->text(QAccessible::Name), name);
    QList<QAccessibleInterface*> all;
    walk(QAccessible::queryAccessibleInterface(box.get()), all);
    QVERIFY2(all.contains(i), "not reached from the box");
    QAccessibleInterface* up = i;
    for (int steps = 0; up && up->object() != box.get() && steps < 20; ++steps)
        up = up->parent();
    QVERIFY2(up && up->object() == box.get(), "its parents do not lead to the box");
    // Nothing of the box goes unnamed.
    for (QAccessibleInterface* x : all)
        if (x->role() != QAccessible::Client && x->role() != QAccessible::Grouping)
            QVERIFY2(!x->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(roleName(x->role())));
}

void PasswordTest::boxMasksAndAnswers_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter presses OK") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("Esc cancels") << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

// The field masks what is typed, to the eye and to an assistive tool (a password field, its value
// never the text); the caption names it; the box is modal, titled "Password Required", and Enter
// and Esc answer it.
void PasswordTest::boxMasksAndAnswers()
{
    QFETCH(int, key);
    QFETCH(int, result);
    BrowseFixture f;
    std::unique_ptr<QDialog> box = platform::QtPasswordPrompt::build(f.menu.get());
    QCOMPARE(box->windowTitle(), QStringLiteral("Password Required"));
    QVERIFY(box->isModal());
    QCOMPARE(box->parentWidget(), f.menu.get());
    box->show();
    auto* field = box->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    QVERIFY(field);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(field->text(), QString());
    QTest::keyClicks(field, QStringLiteral("S3kret-9"));
    QCOMPARE(field->text(), QStringLiteral("S3kret-9"));
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(field);
    QVERIFY(i->state().passwordEdit);
    QVERIFY2(!i->text(QAccessible::Value).contains(QStringLiteral("S3kret")), qPrintable(i->text(QAccessible::Value)));
    if (QAccessibleTextInterface* t = i->textInterface())
        QVERIFY(!t->text(0, t->characterCount()).contains(QStringLiteral("S3kret")));
    const auto labels = i->relations(QAccessible::Label);
    QVERIFY(!labels.isEmpty());
    QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("Enter database password:"));
    QVERIFY(box->findChild<QPushButton*>(QStringLiteral("cmdOK"))->isDefault());

    QTest::keyClick(field, Qt::Key(key));
    QCOMPARE(box->result(), result);
    QVERIFY(!box->isVisible());
}

QTEST_MAIN(PasswordTest)
#include "tst_password.moc"
