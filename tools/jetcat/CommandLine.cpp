// SPDX-License-Identifier: MIT
#include "jetcat/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace jetcat {

namespace {

// The blank-separated words of a list of names.
std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    while (!s.empty()) {
        const size_t start = s.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        s.remove_prefix(start);
        const size_t end = std::min(s.find(' '), s.size());
        out.push_back(s.substr(0, end));
        s.remove_prefix(end);
    }
    return out;
}

bool listed(std::string_view list, std::string_view name)
{
    const std::vector<std::string_view> w = words(list);
    return std::find(w.begin(), w.end(), name) != w.end();
}

const ModeRow* modeNamed(std::string_view spelled)
{
    for (const ModeRow& m : kModes)
        if (!spelled.empty() && (m.option == spelled || m.alias == spelled))
            return &m;
    return nullptr;
}

const OptionRow* optionNamed(std::string_view spelled)
{
    for (const OptionRow& o : kOptions)
        if (o.name == spelled || (!o.shortName.empty() && o.shortName == spelled))
            return &o;
    return nullptr;
}

const OperandRow* operandNamed(std::string_view name)
{
    for (const OperandRow& o : kOperands)
        if (o.name == name)
            return &o;
    return nullptr;
}

// A mode's operands, by name, and how many of them must be given.
struct Operands {
    std::vector<std::string_view> names;
    size_t required = 0;
};

Operands operandsOf(const ModeRow& m)
{
    Operands o;
    for (std::string_view w : words(m.operands)) {
        const bool optional = w.size() > 2 && w.front() == '[' && w.back() == ']';
        o.names.push_back(optional ? w.substr(1, w.size() - 2) : w);
        if (!optional)
            o.required = o.names.size();
    }
    return o;
}

// How a message names a mode: its option, or what the line looks like.
std::string modeName(const ModeRow& m)
{
    if (!m.option.empty())
        return std::string(m.option);
    return "jetcat " + std::string(m.operands);
}

// "--csv or --json": the modes that take an option.
std::string modesTaking(std::string_view option)
{
    std::string out;
    for (const ModeRow& m : kModes)
        if (listed(m.options, option))
            out += (out.empty() ? "" : " or ") + modeName(m);
    return out;
}

// "--count takes FILE TABLE", "jetcat takes FILE or FILE TABLE".
std::string takes(const std::vector<const ModeRow*>& rows)
{
    std::string out = rows.size() > 1 || rows.front()->option.empty() ? "jetcat" : std::string(rows.front()->option);
    out += " takes ";
    std::string forms;
    for (const ModeRow* m : rows)
        forms += (forms.empty() ? "" : " or ") +
            (m->operands.empty() ? std::string("no operand") : std::string(m->operands));
    return out + forms;
}

std::string operandCountError(const std::vector<const ModeRow*>& rows, const std::vector<std::string>& operands)
{
    size_t least = SIZE_MAX, most = 0;
    const ModeRow* fewest = rows.front();
    for (const ModeRow* m : rows) {
        const Operands o = operandsOf(*m);
        if (o.required < least) {
            least = o.required;
            fewest = m;
        }
        most = std::max(most, o.names.size());
    }
    if (operands.size() < least)
        return std::string(operandsOf(*fewest).names[operands.size()]) + " is missing: " + takes(rows);
    const size_t extra = operands.size() - most;
    const std::string first = "'" + operands[most] + "'";
    return (extra == 1 ? first + " is one operand too many: "
                       : first + " and " + std::to_string(extra - 1) + " more are operands too many: ") +
        takes(rows);
}

// JETCAT_THREADS: unset or empty for one thread a core, else a whole number from 1 up.
std::string threadsOfEnvironment(unsigned& threads)
{
    const char* text = std::getenv("JETCAT_THREADS");
    if (!text || !*text)
        return {};
    const std::string_view t(text);
    unsigned n = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || n == 0)
        return "JETCAT_THREADS is '" + std::string(t) + "': it is the number of threads, a whole number from 1 up";
    threads = n;
    return {};
}

// The line of a mode in the usage (with its options) or in --help (without).
std::string synopsis(const ModeRow& m, bool withOptions)
{
    std::string out = "jetcat";
    if (!m.option.empty())
        out += m.byOperands ? " [" + std::string(m.option) + "]" : " " + std::string(m.option);
    if (withOptions)
        for (std::string_view name : words(m.options)) {
            out += " [" + std::string(name);
            if (const OptionRow* o = optionNamed(name); o && !o->argument.empty())
                out += " " + std::string(o->argument);
            out += "]";
        }
    if (!m.operands.empty())
        out += " " + std::string(m.operands);
    return out;
}

// Two columns: the left text, then the lines of the right one from column 31, the first beside the
// left text when it leaves room.
void twoColumns(std::string& out, const std::string& left, std::string_view right)
{
    constexpr size_t kColumn = 30;
    out += left;
    bool first = true;
    size_t nl = 0;
    do {
        nl = right.find('\n');
        if (first && left.size() < kColumn)
            out.append(kColumn - left.size(), ' ');
        else
            out += "\n" + std::string(kColumn, ' ');
        out += right.substr(0, nl);
        right.remove_prefix(nl == std::string_view::npos ? right.size() : nl + 1);
        first = false;
    } while (nl != std::string_view::npos);
    out.push_back('\n');
}

} // namespace

bool Command::has(std::string_view option) const
{
    return std::find(given.begin(), given.end(), option) != given.end();
}

Parsed parseArguments(const std::vector<std::string>& args)
{
    Parsed p;
    Command c;
    const auto refuse = [&](std::string why) {
        p.error = std::move(why);
        return p;
    };
    // The rows met, each with its name as the line spells it (for the messages).
    std::vector<std::pair<const ModeRow*, std::string>> modes;
    std::vector<std::pair<const OptionRow*, std::string>> options;
    std::vector<std::string> operands;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (endOfOptions || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            endOfOptions = true;
            continue;
        }
        // --name=value; -Xvalue for a short name.
        const bool isLong = a.starts_with("--");
        std::string name = a;
        std::optional<std::string> attached;
        if (const size_t eq = a.find('='); isLong && eq != std::string::npos) {
            name = a.substr(0, eq);
            attached = a.substr(eq + 1);
        } else if (!isLong && a.size() > 2) {
            name = a.substr(0, 2);
            attached = a.substr(2);
        }
        // Not an option: a password on the command line is seen by every user (ps), so none is taken.
        if (name == "--password")
            return refuse("a password is never taken from the command line, which other users can see: set "
                          "JETCAT_PASSWORD or give --password-file FILE");
        const ModeRow* mode = modeNamed(name);
        const OptionRow* option = mode ? nullptr : optionNamed(name);
        const bool takesValue = option && !option->argument.empty();
        if ((!mode && !option) || (!isLong && attached && !takesValue))
            return refuse("unknown option '" + (isLong ? name : a) + "'");
        if (attached && !takesValue)
            return refuse("'" + name + "' takes no value");
        if (mode) {
            if (std::none_of(modes.begin(), modes.end(), [&](const auto& m) { return m.first == mode; }))
                modes.emplace_back(mode, name);
            c.given.push_back(mode->option);
            continue;
        }
        std::string value;
        if (takesValue) {
            if (attached)
                value = *attached;
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return refuse("'" + name + "' needs a value");
        }
        if (std::string why = option->set(c, value); !why.empty())
            return refuse(std::move(why));
        c.given.push_back(option->name);
        options.emplace_back(option, name);
    }

    // The mode: the one given, or the one that takes the other modes given as its options.
    const ModeRow* mode = nullptr;
    for (const auto& given : modes) {
        const ModeRow* m = given.first; // a plain name: clang 14 captures no structured binding
        if (std::all_of(modes.begin(), modes.end(),
                        [&](const auto& o) { return o.first == m || listed(m->options, o.first->option); })) {
            mode = m;
            break;
        }
    }
    if (!modes.empty() && !mode)
        return refuse("'" + modes[1].second + "' goes with no other mode");
    // None given: the one its operands fit.
    if (!mode) {
        std::vector<const ModeRow*> byOperands;
        for (const ModeRow& m : kModes)
            if (m.byOperands)
                byOperands.push_back(&m);
        for (const ModeRow* m : byOperands) {
            const Operands o = operandsOf(*m);
            if (operands.size() >= o.required && operands.size() <= o.names.size()) {
                mode = m;
                break;
            }
        }
        if (!mode)
            return refuse(operandCountError(byOperands, operands));
    }
    for (const auto& [option, spelled] : options)
        if (!listed(mode->options, option->name))
            return refuse("'" + spelled + "' goes with " + modesTaking(option->name));
    const Operands o = operandsOf(*mode);
    if (operands.size() < o.required || operands.size() > o.names.size())
        return refuse(operandCountError({mode}, operands));
    for (size_t i = 0; i < operands.size(); ++i)
        if (const OperandRow* row = operandNamed(o.names[i]))
            if (std::string why = row->set(c, operands[i]); !why.empty())
                return refuse(std::move(why));
    c.mode = mode;
    // The modes that read a file format its rows on threads.
    if (std::find(o.names.begin(), o.names.end(), "FILE") != o.names.end())
        if (std::string why = threadsOfEnvironment(c.threads); !why.empty()) {
            p.usage = false;
            return refuse(std::move(why));
        }
    p.command = std::move(c);
    return p;
}

std::string usageText()
{
    // Modes side by side while they fit in the width, " | " between them; a mode longer than a line
    // goes on under its option.
    constexpr size_t kWidth = 100;
    const std::string indent(7, ' ');
    std::string out = "usage: ";
    size_t lineStart = 0;
    bool first = true, wrapped = false;
    for (const ModeRow& m : kModes) {
        const std::string piece = synopsis(m, true);
        if (first) {
            first = false;
        } else if (!wrapped && out.size() - lineStart + 3 + piece.size() <= kWidth) {
            out += " | ";
        } else {
            out.push_back('\n');
            lineStart = out.size();
            out += indent;
        }
        wrapped = false;
        const size_t under = out.size() - lineStart + piece.find(' ', 7) + 1; // below the first option
        for (std::string_view rest = piece; !rest.empty();) {
            // The next word, an option in brackets kept whole.
            const size_t end = rest.front() == '[' ? rest.find(']') + 1 : std::min(rest.find(' '), rest.size());
            const std::string_view word = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (out.back() != ' ' && out.size() - lineStart + 1 + word.size() > kWidth) {
                out.push_back('\n');
                lineStart = out.size();
                out.append(under, ' ');
                wrapped = true;
            } else if (out.back() != ' ') {
                out.push_back(' ');
            }
            out += word;
        }
    }
    return out + "\n";
}

std::string helpText()
{
    std::string out = kHelpIntroduction;
    out.push_back('\n');
    for (const ModeRow& m : kModes)
        twoColumns(out, "  " + synopsis(m, false), m.help);
    out += "\nOptions:\n";
    for (const OptionRow& o : kOptions) {
        std::string left = "  ";
        left += o.shortName.empty() ? "    " : std::string(o.shortName) + ", ";
        left += o.name;
        if (!o.argument.empty())
            left += " " + std::string(o.argument);
        twoColumns(out, left, std::string(o.help) + " (" + modesTaking(o.name) + ")");
    }
    return out + "\n" + kHelpEnd;
}

} // namespace jetcat
