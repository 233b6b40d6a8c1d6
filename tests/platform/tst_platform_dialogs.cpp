// SPDX-License-Identifier: MIT
// The common dialog object, colour values, message boxes and file dialogs, and the doubles'
// scripting that other suites rely on.
#include "platform/Colour.h"
#include "platform/CommonDialog.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"
#include "platform/testing/Doubles.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QtTest>

using namespace platform;
using platform::testing::ScopedDoubles;

// Qt's meta-type system has to know these enums before a data table can hold them in a typed
// column and QFETCH can read them back. The macro must stand at global scope, hence the qualified
// names.
Q_DECLARE_METATYPE(platform::MsgButtons)
Q_DECLARE_METATYPE(platform::MsgResult)

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds its tests by slot name. It calls the slot ending in _data first to build a
    // table, then runs the slot without the suffix once for each row.
    void colourValues_data();
    void colourValues();
    void colourIgnoresTheTopByte();

    void printerDialogCancel_data();
    void printerDialogCancel();
    void printerDialogKeepsItsValues();
    void colourDialogOpensOnItsLastColour();
    void colourDialogCancel();

    void messageBoxDoubleAnswers_data();
    void messageBoxDoubleAnswers();
    void msgBoxStyleSplitsIntoButtonsAndIcon();
    void realMessageBoxSetUp_data();
    void realMessageBoxSetUp();

    void fileDialogDoubleRecordsEachDialog();
    void realFileDialogSetUp();

    void recordingPrinterKeepsPosition();
    void recordingPrinterFailsWhereTold();
    void scopedDoublesInstallAndRemove();
};

// ------------------------------------------------------------------ colours
void TestDialogs::colourValues_data()
{
    // Red sits in the lowest byte, green in the next and blue in the third, so pure blue is 255 *
    // 65536 = 16711680 and not 255.
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("value");
    QTest::newRow("black") << QColor(0, 0, 0) << 0;
    QTest::newRow("red") << QColor(255, 0, 0) << 255;
    QTest::newRow("green") << QColor(0, 255, 0) << 65280;
    QTest::newRow("blue") << QColor(0, 0, 255) << 16711680;
    QTest::newRow("white") << QColor(255, 255, 255) << 16777215;
    QTest::newRow("grey 808080") << QColor(128, 128, 128) << 0x00808080;
    QTest::newRow("light grey C0C0C0") << QColor(192, 192, 192) << 0x00C0C0C0;
    QTest::newRow("dark red 000040") << QColor(0x40, 0, 0) << 0x40;
    // Three different channels show up any swapped bytes, which the greys cannot: 1 + 512 + 196608
    // = 197121.
    QTest::newRow("mixed 1,2,3") << QColor(1, 2, 3) << (1 + 256 * 2 + 65536 * 3);
    QTest::newRow("link blue FF0000") << QColor(0, 0, 255) << 0x00FF0000;
}

void TestDialogs::colourValues()
{
    QFETCH(QColor, color);
    QFETCH(int, value);
    // Each direction is checked against the table by itself before the round trip, because two
    // conversions with the same mistake could still cancel each other out.
    QCOMPARE(colorToRgb(color), int32_t(value));
    QCOMPARE(rgbToColor(value), color);
    QCOMPARE(colorToRgb(rgbToColor(value)), int32_t(value));
    // Every row leaves the top byte zero, so none of them may count as a system colour.
    QVERIFY(!isSystemColor(value));
}

void TestDialogs::colourIgnoresTheTopByte()
{
    // The literal does not fit a signed 32-bit int, so the cast gives the negative value that has
    // the top bit set.
    QVERIFY(isSystemColor(int32_t(0x80000008)));
    // The conversion does not look up a system colour here. It takes the low three bytes as they
    // are, so 0x80000008 gives red 8, green 0, blue 0.
    QCOMPARE(rgbToColor(int32_t(0x80000008)), QColor(8, 0, 0));
    // Hue 120 at full saturation and value is pure green, 255 * 256 = 65280.
    QCOMPARE(colorToRgb(QColor::fromHsv(120, 255, 255)), 65280); // any colour model converts to RGB first
}

// ------------------------------------------------------------------ common dialog
void TestDialogs::printerDialogCancel_data()
{
    QTest::addColumn<bool>("cancelError");
    QTest::newRow("CancelError on: the call fails") << true;
    QTest::newRow("CancelError off: the call returns") << false;
}

// Both rows share this body. CancelError decides whether a cancel comes out as an exception or as
// a plain return, and in both cases the dialog and the printer must keep what they had.
void TestDialogs::printerDialogCancel()
{
    QFETCH(bool, cancelError);
    ScopedDoubles fakes;
    CommonDialog dlg;
    dlg.setCopies(3);
    dlg.setOrientation(cdl::Landscape);
    dlg.setCancelError(cancelError);
    // The same value as the three named flags in the next test, 786436 in decimal.
    dlg.setFlags(0xC0004);
    fakes.printer.deviceName = QStringLiteral("Office");
    // An empty optional in the queue stands for the user pressing Cancel.
    fakes.dialogs.printerAnswers.push_back(std::nullopt);
    // Remembering the throw lets the comparison after the try block catch both mistakes: an
    // exception that should not come and one that is missing.
    bool thrown = false;
    try {
        dlg.ShowPrinter();
    } catch (const Error& e) {
        thrown = true;
        QCOMPARE(e.number(), err::Cancelled);
        QCOMPARE(e.description(), QStringLiteral("Cancel was selected."));
    }
    QCOMPARE(thrown, cancelError);
    // The request is recorded even though the dialog was cancelled, which proves that it was
    // really shown.
    QCOMPARE(fakes.dialogs.printerRequests.size(), size_t(1));
    QCOMPARE(dlg.Copies(), int16_t(3));
    QCOMPARE(dlg.Orientation(), cdl::Landscape);
    // No device may reach the printer on a cancel, so lastDevice is still empty and the name is
    // the one set above.
    QVERIFY(fakes.printer.lastDevice.isEmpty());
    QCOMPARE(fakes.printer.DeviceName(), QStringLiteral("Office"));
}

void TestDialogs::printerDialogKeepsItsValues()
{
    ScopedDoubles fakes;
    // Declared before the dialog that is given its address, so it is destroyed after it.
    QWidget owner;
    CommonDialog dlg(&owner);
    // Before any use: one copy, portrait.
    QCOMPARE(dlg.Copies(), int16_t(1));
    QCOMPARE(dlg.Orientation(), cdl::Portrait);
    dlg.setCancelError(true);
    dlg.setFlags(cdl::PDNoSelection | cdl::PDUseDevModeCopies | cdl::PDDisablePrintToFile);
    QCOMPARE(dlg.Flags(), 786436);
    fakes.printer.deviceName = QStringLiteral("Office");
    // The answer holds copies, orientation and device name, in that order.
    fakes.dialogs.printerAnswers.push_back(PrinterDialogAnswer{2, cdl::Landscape, QStringLiteral("Basement")});
    dlg.ShowPrinter();

    // Everything read through this reference is read before the next ShowPrinter, which adds
    // another request to the same list.
    const PrinterDialogRequest& first = fakes.dialogs.printerRequests.at(0);
    QCOMPARE(first.owner, &owner);
    QCOMPARE(first.flags, 786436);
    QCOMPARE(first.copies, int16_t(1));
    // The device offered comes from the current printer, since the dialog object itself was not
    // given one.
    QCOMPARE(first.deviceName, QStringLiteral("Office"));
    QCOMPARE(dlg.Copies(), int16_t(2));
    QCOMPARE(dlg.Orientation(), cdl::Landscape);
    // The chosen printer is the one printing then goes to.
    QCOMPARE(fakes.printer.DeviceName(), QStringLiteral("Basement"));

    // The next showing opens on the values of the last one; an answer without a device keeps it.
    fakes.dialogs.printerAnswers.push_back(PrinterDialogAnswer{5, cdl::Portrait, QString()});
    // The request must carry the 2 copies, landscape and Basement left by the first answer. The
    // empty device name in the second answer must not blank the printer's name.
    dlg.ShowPrinter();
    const PrinterDialogRequest& second = fakes.dialogs.printerRequests.at(1);
    QCOMPARE(second.copies, int16_t(2));
    QCOMPARE(second.orientation, cdl::Landscape);
    QCOMPARE(second.deviceName, QStringLiteral("Basement"));
    QCOMPARE(dlg.Copies(), int16_t(5));
    QCOMPARE(fakes.printer.DeviceName(), QStringLiteral("Basement"));
}

void TestDialogs::colourDialogOpensOnItsLastColour()
{
    ScopedDoubles fakes;
    CommonDialog dlg;
    dlg.setCancelError(true);
    dlg.setFlags(cdl::CCRGBInit);
    // Answers are taken from the front, one for each showing: 255 first, then 0x00FF0000.
    fakes.dialogs.colorAnswers = {255, 0x00FF0000};
    dlg.ShowColor();
    QCOMPARE(dlg.Color(), 255);
    dlg.ShowColor();
    QCOMPARE(dlg.Color(), 0x00FF0000);
    QCOMPARE(fakes.dialogs.colorRequests.at(0).initialColor, 0);   // first time: the initial colour
    QCOMPARE(fakes.dialogs.colorRequests.at(1).initialColor, 255); // then the one returned last
    // CCRGBInit has the value 1, which the cancel test below writes as a plain number.
    QCOMPARE(fakes.dialogs.colorRequests.at(1).flags, 1);

    // Without the flag the dialog is not given the colour.
    dlg.setFlags(0);
    // Both earlier answers are used up by now, so the new list holds just the one for the next
    // showing.
    fakes.dialogs.colorAnswers = {7};
    dlg.ShowColor();
    // The object's own colour is 0x00FF0000 at this point, so the 0 shows that the flag decides
    // what is passed on. The answer is stored with or without the flag.
    QCOMPARE(fakes.dialogs.colorRequests.at(2).initialColor, 0);
    QCOMPARE(dlg.Color(), 7);
}

void TestDialogs::colourDialogCancel()
{
    ScopedDoubles fakes;
    CommonDialog dlg;
    dlg.setCancelError(true);
    dlg.setFlags(1);
    // A colour set by the program is offered in the same way as one returned by an earlier
    // showing, as the recorded request confirms below.
    dlg.setColor(0x123456);
    fakes.dialogs.colorAnswers = {std::nullopt};
    QVERIFY_THROWS_EXCEPTION(Error, dlg.ShowColor());
    QCOMPARE(dlg.Color(), 0x123456);
    QCOMPARE(fakes.dialogs.colorRequests.at(0).initialColor, 0x123456);
    // CancelError stays as it was set; an empty answer queue also cancels.
    QVERIFY(dlg.CancelError());
    // The one scripted cancel was used by the first call, so this call finds the queue empty.
    QVERIFY_THROWS_EXCEPTION(Error, dlg.ShowColor());
    dlg.setCancelError(false);
    // Still an empty queue and so still a cancel, but with CancelError off the call returns and
    // the colour stays 0x123456.
    dlg.ShowColor();
    QCOMPARE(dlg.Color(), 0x123456);
}

// ------------------------------------------------------------------ message boxes
void TestDialogs::messageBoxDoubleAnswers_data()
{
    QTest::addColumn<MsgButtons>("buttons");
    // What the double answers once its queue is empty: in each row, the first button of the set.
    QTest::addColumn<MsgResult>("unscripted");
    QTest::newRow("OK") << MsgButtons::OK << MsgResult::OK;
    QTest::newRow("OK/Cancel") << MsgButtons::OKCancel << MsgResult::OK;
    QTest::newRow("Yes/No") << MsgButtons::YesNo << MsgResult::Yes;
    QTest::newRow("Yes/No/Cancel") << MsgButtons::YesNoCancel << MsgResult::Yes;
    QTest::newRow("Retry/Cancel") << MsgButtons::RetryCancel << MsgResult::Retry;
    QTest::newRow("Abort/Retry/Ignore") << MsgButtons::AbortRetryIgnore << MsgResult::Abort;
}

void TestDialogs::messageBoxDoubleAnswers()
{
    QFETCH(MsgButtons, buttons);
    QFETCH(MsgResult, unscripted);
    ScopedDoubles fakes;
    QWidget owner;
    // The scripted answer is handed back as it is, even in rows whose buttons include no Cancel. A
    // test that scripts an answer must itself pick one the box could give.
    fakes.messageBox.answers = {MsgResult::Cancel};
    int seen = 0;
    // The hook runs for each box and sums the text lengths: 3 for "one" and 3 for "two" make the 6
    // expected below.
    fakes.messageBox.onShow = [&](const testing::MessageBoxCall& c) { seen += c.text.size(); };
    QCOMPARE(MsgBox(&owner, QStringLiteral("one"), buttons, MsgIcon::Question, QStringLiteral("T")), MsgResult::Cancel);
    QCOMPARE(MsgBox(&owner, QStringLiteral("two"), buttons, MsgIcon::Warning, QStringLiteral("T")), unscripted);
    QCOMPARE(seen, 6);
    QCOMPARE(fakes.messageBox.calls.size(), size_t(2));
    QCOMPARE(fakes.messageBox.calls[0].owner, &owner);
    QCOMPARE(fakes.messageBox.calls[0].buttons, buttons);
    QCOMPARE(fakes.messageBox.calls[1].icon, MsgIcon::Warning);
    // The journal gets one line for each box, made of "msgbox " and the text, in the order of the
    // calls.
    QCOMPARE(fakes.journal, QStringList({QStringLiteral("msgbox one"), QStringLiteral("msgbox two")}));
}

// This overload takes buttons and icon joined in one number and returns a vb constant. The
// recorded calls show how the number was taken apart.
void TestDialogs::msgBoxStyleSplitsIntoButtonsAndIcon()
{
    ScopedDoubles fakes;
    fakes.messageBox.answers = {MsgResult::Cancel};
    using namespace platform::vb;
    QCOMPARE(MsgBox(QStringLiteral("File 'x' already exists.\r\nDo you want to overwrite it ?"),
                    vbQuestion | vbOKCancel, QStringLiteral("Selwend Software Quarvel")),
             vbCancel);
    // An icon without a button constant means a lone OK button. The queue is empty by now, so the
    // double answers with that button.
    QCOMPARE(MsgBox(QStringLiteral("Error #: 5"), vbCritical, QStringLiteral("Selwend Software Quarvel")), vbOK);
    const auto& c = fakes.messageBox.calls;
    QCOMPARE(c[0].buttons, MsgButtons::OKCancel);
    QCOMPARE(c[0].icon, MsgIcon::Question);
    // The double keeps the text exactly as passed, line ends included, whereas the real box
    // changes them, as the set-up test below shows.
    QCOMPARE(c[0].text, QStringLiteral("File 'x' already exists.\r\nDo you want to overwrite it ?"));
    QCOMPARE(c[1].buttons, MsgButtons::OK);
    QCOMPARE(c[1].icon, MsgIcon::Critical);
    QCOMPARE(c[1].title, QStringLiteral("Selwend Software Quarvel"));
}

void TestDialogs::realMessageBoxSetUp_data()
{
    QTest::addColumn<MsgButtons>("buttons");
    QTest::addColumn<int>("standardButtons");
    // What closing the box with Escape must answer: Cancel where the set has it, otherwise No for
    // Yes/No, Ignore for Abort/Retry/Ignore, and OK when it stands alone.
    QTest::addColumn<MsgResult>("onEscape");
    QTest::newRow("OK") << MsgButtons::OK << int(QMessageBox::Ok) << MsgResult::OK;
    QTest::newRow("OK/Cancel") << MsgButtons::OKCancel << int(QMessageBox::Ok | QMessageBox::Cancel)
                               << MsgResult::Cancel;
    QTest::newRow("Yes/No") << MsgButtons::YesNo << int(QMessageBox::Yes | QMessageBox::No) << MsgResult::No;
    QTest::newRow("Yes/No/Cancel") << MsgButtons::YesNoCancel
                                   << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                   << MsgResult::Cancel;
    QTest::newRow("Retry/Cancel") << MsgButtons::RetryCancel << int(QMessageBox::Retry | QMessageBox::Cancel)
                                  << MsgResult::Cancel;
    QTest::newRow("Abort/Retry/Ignore") << MsgButtons::AbortRetryIgnore
                                        << int(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore)
                                        << MsgResult::Ignore;
}

void TestDialogs::realMessageBoxSetUp()
{
    QFETCH(MsgButtons, buttons);
    QFETCH(int, standardButtons);
    QFETCH(MsgResult, onEscape);
    // The box is built but not run, so its properties can be read without a modal loop waiting for
    // a user.
    auto box = QtMessageBox::build(nullptr, QStringLiteral("Error #: 3\r\nDescription: x"), buttons, MsgIcon::Critical,
                                   QStringLiteral("Selwend Software Quarvel"));
    QCOMPARE(int(box->standardButtons()), standardButtons);
    // The carriage return is gone: "\r\n" in the message becomes a single "\n" in the box.
    QCOMPARE(box->text(), QStringLiteral("Error #: 3\nDescription: x"));
    // Plain text keeps Qt from reading angle brackets in a message as markup.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->windowTitle(), QStringLiteral("Selwend Software Quarvel"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    // Checked first because the next comparison passes this pointer on and means nothing if it is
    // null.
    QVERIFY(box->escapeButton());
    QCOMPARE(QtMessageBox::resultOf(box->standardButton(box->escapeButton()), buttons), onEscape);
    // Each button answers itself.
    for (QAbstractButton* b : box->buttons()) {
        // Maps the button object back to its standard code, the form in which resultOf takes the
        // user's choice.
        const int sb = box->standardButton(b);
        const MsgResult r = QtMessageBox::resultOf(sb, buttons);
        switch (sb) {
        case QMessageBox::Ok: QCOMPARE(r, MsgResult::OK); break;
        case QMessageBox::Cancel: QCOMPARE(r, MsgResult::Cancel); break;
        case QMessageBox::Yes: QCOMPARE(r, MsgResult::Yes); break;
        case QMessageBox::No: QCOMPARE(r, MsgResult::No); break;
        case QMessageBox::Retry: QCOMPARE(r, MsgResult::Retry); break;
        case QMessageBox::Abort: QCOMPARE(r, MsgResult::Abort); break;
        case QMessageBox::Ignore: QCOMPARE(r, MsgResult::Ignore); break;
        // Reached if the box holds a button outside the seven standard ones listed, for example a
        // custom one, for which Qt reports NoButton.
        default: QFAIL("unexpected button");
        }
    }
}

// ------------------------------------------------------------------ file dialogs
void TestDialogs::fileDialogDoubleRecordsEachDialog()
{
    ScopedDoubles fakes;
    QWidget owner;
    fakes.fileDialogs.answers = {QStringLiteral("/data/a.mdb"), QString()};
    {
        // The inner block ends the dialog's life before the record is read again. The released
        // mark must change exactly there, while the record itself lives on in the double.
        auto dlg = Services::fileDialogs().createOpenDialog();
        dlg->setOwner(&owner);
        dlg->setTitle(QStringLiteral("Open file"));
        dlg->setFilterPattern(QStringLiteral("*.mdb"));
        dlg->setFilterDescription(QStringLiteral("Microsoft Access databases (*.mdb)"));
        QCOMPARE(dlg->fileName(), QString()); // nothing before show()
        dlg->show();
        QCOMPARE(dlg->fileName(), QStringLiteral("/data/a.mdb"));
        QVERIFY(!fakes.fileDialogs.last().released);
    }
    QVERIFY(fakes.fileDialogs.last().released);
    const auto& rec = fakes.fileDialogs.last();
    QCOMPARE(rec.kind, testing::FileDialogRecord::Open);
    QCOMPARE(rec.owner, &owner);
    QCOMPARE(rec.title, QStringLiteral("Open file"));
    QCOMPARE(rec.filterPattern, QStringLiteral("*.mdb"));
    QCOMPARE(rec.filterDescription, QStringLiteral("Microsoft Access databases (*.mdb)"));
    // The calls are logged in order, reads included: the first "fileName" is the read before
    // show(), the second the one after it.
    QCOMPARE(rec.sequence, QStringList({"owner", "title", "pattern", "description", "fileName", "show", "fileName"}));

    // Each use is a fresh dialog; the second answer is a cancel, and so is an empty queue.
    for (int i = 0; i < 2; ++i) {
        // The first pass takes the empty string left in the queue and the second finds no answer
        // at all. Both must give an empty file name.
        auto save = Services::fileDialogs().createSaveDialog();
        save->setTitle(QStringLiteral("Save as "));
        save->show();
        QCOMPARE(save->fileName(), QString());
    }
    // One open dialog from the block above and two save dialogs from the loop.
    QCOMPARE(fakes.fileDialogs.dialogs.size(), size_t(3));
    QCOMPARE(fakes.fileDialogs.last().kind, testing::FileDialogRecord::Save);
    QCOMPARE(fakes.fileDialogs.last().title, QStringLiteral("Save as "));
}

void TestDialogs::realFileDialogSetUp()
{
    QFileDialog open;
    QtFileDialogFactory::setUp(open, false, QStringLiteral("Open file"), QStringLiteral("*.mdb"),
                               QStringLiteral("Microsoft Access databases (*.mdb)"));
    QCOMPARE(open.windowTitle(), QStringLiteral("Open file"));
    QCOMPARE(open.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(open.fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(open.nameFilters(), QStringList({"Microsoft Access databases (*.mdb)", "All files (*)"}));
    // A filter of two patterns is one line naming both, which the dialog takes apart at the blank.
    QFileDialog both;
    QtFileDialogFactory::setUp(both, false, QStringLiteral("Open file"), QStringLiteral("*.mdb *.accdb"),
                               QStringLiteral("Microsoft Access databases (*.mdb *.accdb)"));
    QCOMPARE(both.nameFilters(), QStringList({"Microsoft Access databases (*.mdb *.accdb)", "All files (*)"}));
    QCOMPARE(both.selectedNameFilter(), QStringLiteral("Microsoft Access databases (*.mdb *.accdb)"));

    // Further filters come after the first, which stays the one selected.
    QFileDialog two;
    QtFileDialogFactory::setUp(
        two, false, QStringLiteral("Open file"), QStringLiteral("*.mdb"),
        QStringLiteral("Microsoft Access databases (*.mdb)"),
        {{QStringLiteral("*.accdb"), QStringLiteral("Microsoft Access 2007 databases (*.accdb)")},
         {QStringLiteral("*.x"), QStringLiteral("Other")}});
    QCOMPARE(two.nameFilters(),
             QStringList({"Microsoft Access databases (*.mdb)", "Microsoft Access 2007 databases (*.accdb)",
                          "Other (*.x)", "All files (*)"}));
    QCOMPARE(two.selectedNameFilter(), QStringLiteral("Microsoft Access databases (*.mdb)"));
    // The line the user leaves selected tells which filter was picked; "All files" is none.
    const QString mdb = QStringLiteral("*.mdb");
    for (const auto& [line, index] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, -1}})
        QCOMPARE(QtFileDialogFactory::filterIndex(two.nameFilters(), two.nameFilters().at(line), mdb), index);
    QCOMPARE(QtFileDialogFactory::filterIndex(two.nameFilters(), QStringLiteral("Nothing (*.y)"), mdb), -1);
    // Without a first pattern the first line is the first added filter.
    QCOMPARE(QtFileDialogFactory::filterIndex({"Other (*.x)", "All files (*)"}, "Other (*.x)", QString()), 1);

    QFileDialog save;
    QtFileDialogFactory::setUp(save, true, QStringLiteral("Save as "), QStringLiteral("*.txt"),
                               QStringLiteral("Text Documents (*.txt)"));
    QCOMPARE(save.acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(save.testOption(QFileDialog::DontConfirmOverwrite)); // the caller asks its own question
    QCOMPARE(save.defaultSuffix(), QString());                   // nor does it add an extension
    QCOMPARE(save.nameFilters(), QStringList({"Text Documents (*.txt)", "All files (*)"}));

    // A description that does not name the pattern gets it added, so the filter still filters.
    QFileDialog plain;
    QtFileDialogFactory::setUp(plain, true, QString(), QStringLiteral("*.txt"), QStringLiteral("Text files"));
    QCOMPARE(plain.nameFilters().constFirst(), QStringLiteral("Text files (*.txt)"));
    QtFileDialogFactory::setUp(plain, true, QString(), QStringLiteral("*.txt"), QStringLiteral("Text files (*.csv)"));
    QCOMPARE(plain.nameFilters().constFirst(), QStringLiteral("Text files (*.txt)"));
}

// ------------------------------------------------------------------ recording printer
void TestDialogs::recordingPrinterKeepsPosition()
{
    // Used directly, without installing the doubles, since nothing here goes through Services.
    testing::RecordingPrinter p;
    p.setFontName(QStringLiteral("Courier"));
    p.setCurrentX(720);
    p.setCurrentY(1000);
    p.setFontBold(true);
    p.Print(QStringLiteral("MDB File - x"));
    // Printing a line moves the position to the left edge and one line height down, from 720, 1000
    // to 0, 1000 + lineHeight.
    QCOMPARE(p.CurrentX(), 0.0f);
    QCOMPARE(p.CurrentY(), 1000.0f + p.lineHeight);
    // Each character counts as equally wide, which lets tests work out text positions by hand.
    QCOMPARE(p.TextWidth(QStringLiteral("abc")), 3 * p.charWidth);
    p.NewPage();
    QCOMPARE(p.Page(), 2);
    p.Print(QStringLiteral("second"));
    const auto texts = p.opsOfKind(testing::PrintOp::Text);
    QCOMPARE(texts.size(), size_t(2));
    // The operation holds the position and font in force when the text was printed, not the
    // position after the move.
    QCOMPARE(texts[0].x, 720.0f);
    QCOMPARE(texts[0].y, 1000.0f);
    QCOMPARE(texts[0].font, QStringLiteral("Courier"));
    QVERIFY(texts[0].bold);
    QCOMPARE(texts[1].page, 2);
    QCOMPARE(p.textsOnPage(2), QStringList({"second"}));
    p.EndDoc();
    // EndDoc counts the document and sets the page number back to 1 but keeps the recorded
    // operations, so tests can look at a printout after it has ended.
    QCOMPARE(p.documents, 1);
    QCOMPARE(p.Page(), 1);
    QCOMPARE(p.textsOnPage(1), QStringList({"MDB File - x"})); // the last document ended
}

void TestDialogs::recordingPrinterFailsWhereTold()
{
    testing::RecordingPrinter p;
    // Outputs are counted across kinds: the Print is the first and the Line the second, so the
    // Line is the one that throws.
    p.failAtOutput = 2;
    p.Print(QStringLiteral("a"));
    QVERIFY_THROWS_EXCEPTION(Error, p.Line(0, 0, 10, 0));
    // The document can still be ended after the failure. The text printed before it stays
    // recorded, and the failed line leaves no entry.
    p.EndDoc();
    QCOMPARE(p.opsOfKind(testing::PrintOp::Text).size(), size_t(1));
    QCOMPARE(p.opsOfKind(testing::PrintOp::Line).size(), size_t(0));
}

void TestDialogs::scopedDoublesInstallAndRemove()
{
    {
        ScopedDoubles fakes;
        // The casts compare addresses as interface pointers, the type Services hands out. A
        // double's own address could differ from that of its interface part.
        QCOMPARE(&Services::messageBox(), static_cast<IMessageBox*>(&fakes.messageBox));
        QCOMPARE(&Services::printer(), static_cast<IPrinter*>(&fakes.printer));
        QCOMPARE(&Services::settings(), static_cast<ISettings*>(&fakes.settings));
        QCOMPARE(&Services::screen(), static_cast<IScreen*>(&fakes.screen));
        // Calls to four different services follow, to show that their doubles write to one shared
        // journal, so tests can check the order across services.
        Services::screen().setMousePointer(MousePointer::Hourglass);
        Services::screen().doEvents();
        Services::helpViewer().showHelp(QStringLiteral("/p/quarvel.hlp"), 30, nullptr);
        Services::webLinks().openUrl(QStringLiteral("https://example.org/"));
        // The help entry shows just the number, 30. The file path is kept in the help viewer's own
        // call list, checked next.
        QCOMPARE(fakes.journal,
                 QStringList({"pointer Hourglass", "doEvents", "help 30", "openurl https://example.org/"}));
        QCOMPARE(fakes.helpViewer.calls.at(0).helpFilePath, QStringLiteral("/p/quarvel.hlp"));
    }
    // The doubles went out of scope with the block, so Services must hand out the real
    // implementations again. Each cast gives null if the object is of another type.
    QVERIFY(dynamic_cast<QtMessageBox*>(&Services::messageBox()));
    QVERIFY(dynamic_cast<IniSettings*>(&Services::settings()));
    QVERIFY(dynamic_cast<QtScreen*>(&Services::screen()));
    QVERIFY(dynamic_cast<QtHelpViewer*>(&Services::helpViewer()));
}

// Supplies a main function with a QApplication, which the widgets, message boxes and file dialogs
// above need before they can be created.
QTEST_MAIN(TestDialogs)
#include "tst_platform_dialogs.moc"
