// SPDX-License-Identifier: MIT
#pragma once
// Test doubles for every platform service. Each records its calls with their arguments and
// answers from a queue the test fills beforehand. All of them can also write one line per call
// into a shared journal (ScopedDoubles sets one up), so a test can check the order of calls
// across services, e.g. "pointer Hourglass" before "doEvents".
//
//   platform::testing::ScopedDoubles fakes;           // installs all doubles, restores on exit
//   fakes.fileDialogs.answers.push_back("/tmp/a.mdb");
//   fakes.messageBox.answers.push_back(platform::MsgResult::Cancel);
//   ... run the code ...
//   QCOMPARE(fakes.messageBox.calls.size(), 1u);
#include "platform/Services.h"

#include <QMap>
#include <algorithm>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::testing {

// A shared, ordered record of the calls made to the doubles.
using Journal = QStringList;

inline void note(Journal* journal, const QString& line)
{
    if (journal)
        journal->append(line);
}

// ---------------------------------------------------------------- message box
struct MessageBoxCall {
    QWidget* owner = nullptr;
    QString text;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    QString title;
};

class FakeMessageBox : public IMessageBox {
public:
    std::vector<MessageBoxCall> calls;
    // Answers, one per box, front first. When empty, the box's first button answers
    // (OK, Abort, Yes or Retry).
    std::deque<MsgResult> answers;
    // Optional: runs inside show(), after recording, before answering (e.g. to act "during" the box).
    std::function<void(const MessageBoxCall&)> onShow;
    Journal* journal = nullptr;

    MsgResult show(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title) override
    {
        calls.push_back({owner, text, buttons, icon, title});
        note(journal, QStringLiteral("msgbox ") + text);
        if (onShow)
            onShow(calls.back());
        if (!answers.empty()) {
            MsgResult r = answers.front();
            answers.pop_front();
            return r;
        }
        switch (buttons) {
        case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgResult::Yes;
        case MsgButtons::RetryCancel: return MsgResult::Retry;
        default: return MsgResult::OK;
        }
    }
    const MessageBoxCall& last() const { return calls.back(); }
};

// ---------------------------------------------------------------- file dialogs
struct FileDialogRecord {
    enum Kind { Open, Save } kind = Open;
    QWidget* owner = nullptr;
    QString title;
    QString filterPattern;
    QString filterDescription;
    QList<QPair<QString, QString>> moreFilters; // addFilter's (pattern, description), in order
    bool shown = false;
    bool released = false;
    QString answer;  // what fileName() gave after show()
    int filter = -1; // what filterIndex() gave after show()
    QStringList
        sequence; // member calls in order: "owner", "title", "pattern", "description", "filter", "show", "fileName"
};

class FakeFileDialogFactory : public IFileDialogFactory {
public:
    // One record per dialog created, in order.
    std::vector<std::shared_ptr<FileDialogRecord>> dialogs;
    // Paths chosen, one per show(), front first; an empty string (or an empty queue) cancels.
    std::deque<QString> answers;
    // The filter left selected with each answer, front first; 0 (the first filter) when the queue is empty.
    std::deque<int> filterAnswers;
    Journal* journal = nullptr;

    std::unique_ptr<IFileDialog> createOpenDialog() override { return make(FileDialogRecord::Open); }
    std::unique_ptr<IFileDialog> createSaveDialog() override { return make(FileDialogRecord::Save); }
    const FileDialogRecord& last() const { return *dialogs.back(); }

private:
    class Dialog : public IFileDialog {
    public:
        Dialog(FakeFileDialogFactory* f, std::shared_ptr<FileDialogRecord> r) : m_f(f), m_r(std::move(r)) {}
        ~Dialog() override { m_r->released = true; }
        void setOwner(QWidget* owner) override
        {
            m_r->owner = owner;
            m_r->sequence << "owner";
        }
        void setTitle(const QString& t) override
        {
            m_r->title = t;
            m_r->sequence << "title";
        }
        void setFilterPattern(const QString& p) override
        {
            m_r->filterPattern = p;
            m_r->sequence << "pattern";
        }
        void setFilterDescription(const QString& d) override
        {
            m_r->filterDescription = d;
            m_r->sequence << "description";
        }
        void addFilter(const QString& p, const QString& d) override
        {
            m_r->moreFilters.append({p, d});
            m_r->sequence << "filter";
        }
        void show() override
        {
            m_r->sequence << "show";
            m_r->shown = true;
            if (!m_f->answers.empty()) {
                m_r->answer = m_f->answers.front();
                m_f->answers.pop_front();
            } else {
                m_r->answer.clear();
            }
            m_r->filter = m_r->answer.isEmpty() ? -1 : 0;
            if (!m_f->filterAnswers.empty()) {
                if (!m_r->answer.isEmpty())
                    m_r->filter = m_f->filterAnswers.front();
                m_f->filterAnswers.pop_front();
            }
            note(m_f->journal, QStringLiteral("filedialog ") + (m_r->kind == FileDialogRecord::Open ? "open" : "save"));
        }
        QString fileName() const override
        {
            m_r->sequence << "fileName";
            return m_r->shown ? m_r->answer : QString();
        }
        int filterIndex() const override { return m_r->shown ? m_r->filter : -1; }

    private:
        FakeFileDialogFactory* m_f;
        std::shared_ptr<FileDialogRecord> m_r;
    };

    std::unique_ptr<IFileDialog> make(FileDialogRecord::Kind kind)
    {
        auto r = std::make_shared<FileDialogRecord>();
        r->kind = kind;
        dialogs.push_back(r);
        return std::make_unique<Dialog>(this, r);
    }
};

// ---------------------------------------------------------------- printer and colour dialogs
class FakeDialogBackend : public IDialogBackend {
public:
    std::vector<PrinterDialogRequest> printerRequests;
    // One per printer dialog; nullopt (or an empty queue) cancels.
    std::deque<std::optional<PrinterDialogAnswer>> printerAnswers;
    std::vector<ColorDialogRequest> colorRequests;
    // One per colour dialog; nullopt (or an empty queue) cancels.
    std::deque<std::optional<int32_t>> colorAnswers;
    Journal* journal = nullptr;

    std::optional<PrinterDialogAnswer> showPrinter(const PrinterDialogRequest& request) override
    {
        printerRequests.push_back(request);
        note(journal, QStringLiteral("printerdialog"));
        return pop(printerAnswers);
    }
    std::optional<int32_t> showColor(const ColorDialogRequest& request) override
    {
        colorRequests.push_back(request);
        note(journal, QStringLiteral("colordialog"));
        return pop(colorAnswers);
    }

private:
    template <class T>
    static std::optional<T> pop(std::deque<std::optional<T>>& q)
    {
        std::optional<T> v;
        if (!q.empty()) {
            v.swap(q.front());
            q.pop_front();
        }
        return v;
    }
};

// ---------------------------------------------------------------- printer
struct PrintOp {
    enum Kind { SetCopies, SetOrientation, SetFontName, SetFontBold, SetFontSize, Text, Line, NewPage, EndDoc };
    Kind kind;
    QString text{};       // Text: the text; SetFontName: the face
    float x = 0, y = 0;   // Text: where it starts; Line: from
    float x2 = 0, y2 = 0; // Line: to
    QString font{};       // Text: face in use
    bool bold = false;    // Text: bold in use
    int page = 1;         // Text, Line: page number; NewPage: the new page's number
    int value = 0;        // SetCopies, SetOrientation, SetFontBold: the value
};

// A printer with fixed geometry and a fixed-pitch model of text: every character is
// charWidth twips wide and a line is lineHeight twips high, whatever the font.
class RecordingPrinter : public IPrinter {
public:
    std::vector<PrintOp> ops;
    QString deviceName = QStringLiteral("Test Printer");
    float paperWidth = 12240, paperHeight = 15840; // 8.5 x 11 inches
    float printableWidth = 11520, printableHeight = 15120;
    float charWidth = 120, lineHeight = 240;
    // Throw platform::Error(PrinterError) at the n-th output primitive (Print, Line, NewPage),
    // counting from 1; 0 never.
    int failAtOutput = 0;
    int documents = 0;  // EndDoc calls
    QString lastDevice; // from setDevice()
    // No print queue: every document needs a file, named by setOutputFile() (kept in
    // outputFile until the document ends).
    bool noQueue = false;
    QString outputFile;
    Journal* journal = nullptr;

    // The texts printed on one page of the document in progress, or of the last one ended.
    QStringList textsOnPage(int page) const
    {
        const int wanted = m_open ? documents : std::max(0, documents - 1);
        QStringList r;
        int doc = 0;
        for (const auto& op : ops) {
            if (op.kind == PrintOp::EndDoc) {
                ++doc;
                continue;
            }
            if (doc == wanted && op.kind == PrintOp::Text && op.page == page)
                r << op.text;
        }
        return r;
    }
    std::vector<PrintOp> opsOfKind(PrintOp::Kind kind) const
    {
        std::vector<PrintOp> r;
        for (const auto& op : ops)
            if (op.kind == kind)
                r.push_back(op);
        return r;
    }

    QString DeviceName() const override { return deviceName; }
    int16_t Copies() const override { return m_copies; }
    void setCopies(int16_t c) override
    {
        m_copies = c;
        log({PrintOp::SetCopies}, c);
    }
    int16_t Orientation() const override { return m_orientation; }
    void setOrientation(int16_t o) override
    {
        m_orientation = o;
        log({PrintOp::SetOrientation}, o);
    }
    QString FontName() const override { return m_font; }
    void setFontName(const QString& f) override
    {
        m_font = f;
        PrintOp op{PrintOp::SetFontName};
        op.text = f;
        log(op, 0);
    }
    bool FontBold() const override { return m_bold; }
    void setFontBold(bool b) override
    {
        m_bold = b;
        log({PrintOp::SetFontBold}, b ? 1 : 0);
    }
    double FontSize() const override { return m_size; }
    void setFontSize(double p) override
    {
        m_size = p;
        log({PrintOp::SetFontSize}, int(p));
    }
    float CurrentX() const override { return m_x; }
    void setCurrentX(float x) override { m_x = x; }
    float CurrentY() const override { return m_y; }
    void setCurrentY(float y) override { m_y = y; }

    void Print(const QString& text) override
    {
        output();
        PrintOp op{PrintOp::Text};
        op.text = text;
        op.x = m_x;
        op.y = m_y;
        op.font = m_font;
        op.bold = m_bold;
        op.page = m_page;
        ops.push_back(op);
        note(journal, QStringLiteral("print ") + text);
        m_x = 0;
        m_y += TextHeight(text);
    }
    void Line(float x1, float y1, float x2, float y2) override
    {
        output();
        PrintOp op{PrintOp::Line};
        op.x = x1;
        op.y = y1;
        op.x2 = x2;
        op.y2 = y2;
        op.page = m_page;
        ops.push_back(op);
        note(journal, QStringLiteral("line"));
        m_x = x2;
        m_y = y2;
    }
    void NewPage() override
    {
        output();
        ++m_page;
        PrintOp op{PrintOp::NewPage};
        op.page = m_page;
        ops.push_back(op);
        note(journal, QStringLiteral("newpage"));
        m_x = 0;
        m_y = 0;
    }
    void EndDoc() override
    {
        ops.push_back({PrintOp::EndDoc});
        note(journal, QStringLiteral("enddoc"));
        ++documents;
        outputFile.clear();
        m_open = false;
        m_page = 1;
        m_x = 0;
        m_y = 0;
        m_outputs = 0;
    }
    int Page() const override { return m_page; }
    float TextWidth(const QString& text) const override
    {
        int longest = 0;
        for (const QString& l : text.split('\n'))
            longest = std::max<int>(longest, int(l.size()));
        return float(longest) * charWidth;
    }
    float TextHeight(const QString& text) const override { return float(text.count('\n') + 1) * lineHeight; }
    float Width() const override { return paperWidth; }
    float Height() const override { return paperHeight; }
    float ScaleWidth() const override { return printableWidth; }
    float ScaleHeight() const override { return printableHeight; }
    void setDevice(const QString& name) override
    {
        lastDevice = name;
        if (!name.isEmpty())
            deviceName = name;
    }
    bool NeedsOutputFile() const override { return noQueue && outputFile.isEmpty(); }
    void setOutputFile(const QString& path) override
    {
        outputFile = path;
        note(journal, QStringLiteral("outputfile ") + path);
    }

private:
    void log(PrintOp op, int value)
    {
        op.value = value;
        ops.push_back(op);
    }
    void output()
    {
        m_open = true;
        ++m_outputs;
        if (failAtOutput > 0 && m_outputs == failAtOutput)
            throw Error(err::PrinterError, QStringLiteral("Printer error"));
    }
    int16_t m_copies = 1, m_orientation = cdl::Portrait;
    QString m_font = QStringLiteral("Arial");
    bool m_bold = false;
    double m_size = 10;
    float m_x = 0, m_y = 0;
    int m_page = 1;
    int m_outputs = 0;
    bool m_open = false;
};

// ---------------------------------------------------------------- settings
struct SettingsCall {
    bool save = false;
    QString appName, section, key, value; // value: written, or the default asked for
};

// An in-memory store that answers as the INI store does (names are matched exactly, case included).
class MemorySettings : public ISettings {
public:
    std::vector<SettingsCall> calls;
    bool failSaves = false; // SaveSetting throws platform::Error
    Journal* journal = nullptr;

    void put(const QString& app, const QString& section, const QString& key, const QString& value)
    {
        m_values[id(app, section, key)] = value;
    }
    std::optional<QString> stored(const QString& app, const QString& section, const QString& key) const
    {
        auto it = m_values.find(id(app, section, key));
        if (it == m_values.end())
            return std::nullopt;
        return *it;
    }
    QString GetSetting(const QString& app, const QString& section, const QString& key,
                       const QString& def = QString()) override
    {
        calls.push_back({false, app, section, key, def});
        note(journal, QStringLiteral("getsetting ") + key);
        auto it = m_values.find(id(app, section, key));
        return it == m_values.end() ? def : *it;
    }
    void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value) override
    {
        calls.push_back({true, app, section, key, value});
        note(journal, QStringLiteral("savesetting ") + key + "=" + value);
        if (failSaves)
            throw Error(err::InvalidProperty, QStringLiteral("The settings could not be written."));
        m_values[id(app, section, key)] = value;
    }

private:
    static QString id(const QString& a, const QString& s, const QString& k)
    {
        return a + QLatin1Char('\x1f') + s + QLatin1Char('\x1f') + k;
    }
    QMap<QString, QString> m_values;
};

// ---------------------------------------------------------------- help and web links
struct HelpCall {
    QString helpFilePath;
    int contextNumber = 0;
    QWidget* callerWindow = nullptr;
};

class FakeHelpViewer : public IHelpViewer {
public:
    std::vector<HelpCall> calls;
    Journal* journal = nullptr;
    void showHelp(const QString& path, int context, QWidget* caller) override
    {
        calls.push_back({path, context, caller});
        note(journal, QStringLiteral("help %1").arg(context));
    }
};

class FakeWebLinks : public IWebLinks {
public:
    QStringList urls;
    bool result = true;
    Journal* journal = nullptr;
    bool openUrl(const QString& url) override
    {
        urls << url;
        note(journal, QStringLiteral("openurl ") + url);
        return result;
    }
};

// ---------------------------------------------------------------- screen
class FakeScreen : public IScreen {
public:
    float tppX = 15, tppY = 15;
    std::vector<MousePointer> pointerChanges; // every setMousePointer, in order
    int doEventsCount = 0;
    // Optional: runs inside doEvents() (e.g. to deliver an event "while yielding").
    std::function<void()> onDoEvents;
    Journal* journal = nullptr;

    MousePointer mousePointer() const override { return m_pointer; }
    void setMousePointer(MousePointer p) override
    {
        pointerChanges.push_back(p);
        note(journal,
             p == MousePointer::Hourglass ? QStringLiteral("pointer Hourglass") : QStringLiteral("pointer Default"));
        m_pointer = p;
    }
    float twipsPerPixelX() const override { return tppX; }
    float twipsPerPixelY() const override { return tppY; }
    void doEvents() override
    {
        ++doEventsCount;
        note(journal, QStringLiteral("doEvents"));
        if (onDoEvents)
            onDoEvents();
    }

private:
    MousePointer m_pointer = MousePointer::Default;
};

// The next scripted answer of a box that asks for a text: true with the text (OK), false for
// std::nullopt (Cancel) or when the script is spent.
inline bool nextAnswer(std::deque<std::optional<QString>>& answers, QString& text)
{
    if (answers.empty())
        return false;
    std::optional<QString> a = std::move(answers.front());
    answers.pop_front();
    if (!a)
        return false;
    text = *a;
    return true;
}

// ---------------------------------------------------------------- password prompt
// Records each "Password Required" box (its owner, never a password) and answers from a script:
// a text is typed and OK pressed, std::nullopt presses Cancel. When the script is spent, Cancel.
class FakePasswordPrompt : public IPasswordPrompt {
public:
    std::vector<QWidget*> owners; // one entry per box shown
    std::deque<std::optional<QString>> answers;
    Journal* journal = nullptr;

    bool ask(QWidget* owner, QString& password) override
    {
        owners.push_back(owner);
        note(journal, QStringLiteral("password prompt"));
        return nextAnswer(answers, password);
    }
};

// ---------------------------------------------------------------- parameter prompt
// Records each "Enter Parameter Value" box (its owner and the parameter's name) and answers from a
// script: a text is typed and OK pressed, std::nullopt presses Cancel. When the script is spent,
// Cancel.
class FakeParameterPrompt : public IParameterPrompt {
public:
    std::vector<QWidget*> owners; // one entry per box shown
    QStringList names;
    std::deque<std::optional<QString>> answers;
    Journal* journal = nullptr;

    bool ask(QWidget* owner, const QString& name, QString& value) override
    {
        owners.push_back(owner);
        names << name;
        note(journal, QStringLiteral("parameter prompt ") + name);
        return nextAnswer(answers, value);
    }
};

// ---------------------------------------------------------------- all at once
// Installs a double for every service for its lifetime and puts the real ones back after.
// All doubles write into `journal`.
class ScopedDoubles {
public:
    FakeMessageBox messageBox;
    FakeFileDialogFactory fileDialogs;
    FakeDialogBackend dialogs;
    RecordingPrinter printer;
    MemorySettings settings;
    FakeHelpViewer helpViewer;
    FakeWebLinks webLinks;
    FakeScreen screen;
    FakePasswordPrompt passwordPrompt;
    FakeParameterPrompt parameterPrompt;
    Journal journal;

    ScopedDoubles()
    {
        messageBox.journal = &journal;
        fileDialogs.journal = &journal;
        dialogs.journal = &journal;
        printer.journal = &journal;
        settings.journal = &journal;
        helpViewer.journal = &journal;
        webLinks.journal = &journal;
        screen.journal = &journal;
        passwordPrompt.journal = &journal;
        parameterPrompt.journal = &journal;
        Services::setPasswordPrompt(&passwordPrompt);
        Services::setParameterPrompt(&parameterPrompt);
        Services::setMessageBox(&messageBox);
        Services::setFileDialogs(&fileDialogs);
        Services::setDialogs(&dialogs);
        Services::setPrinter(&printer);
        Services::setSettings(&settings);
        Services::setHelpViewer(&helpViewer);
        Services::setWebLinks(&webLinks);
        Services::setScreen(&screen);
    }
    ~ScopedDoubles()
    {
        Services::setMessageBox(nullptr);
        Services::setFileDialogs(nullptr);
        Services::setDialogs(nullptr);
        Services::setPrinter(nullptr);
        Services::setSettings(nullptr);
        Services::setHelpViewer(nullptr);
        Services::setWebLinks(nullptr);
        Services::setScreen(nullptr);
        Services::setPasswordPrompt(nullptr);
        Services::setParameterPrompt(nullptr);
    }
    ScopedDoubles(const ScopedDoubles&) = delete;
    ScopedDoubles& operator=(const ScopedDoubles&) = delete;
};

} // namespace platform::testing
