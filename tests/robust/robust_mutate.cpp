// SPDX-License-Identifier: MIT
// Damaged-file test: takes well-formed databases (fixtures written by mkjet, and the real files of
// the shared corpus when present), damages them in seeded, reproducible ways, and reads each mutant
// in a child process under a time and memory limit. A crash, a signal, a hang, a memory blow-up or
// an exception other than the engine's error is a failure; the mutant is kept with its recipe.
//
//   robust_mutate [options]            run the mutation test
//   robust_mutate --replay DIR         read every kept regression case in DIR (files and recipes)
//   robust_mutate --recipe FILE        read one recipe's mutant (and keep it, with --keep)
//   robust_mutate --list N             show each base's pages and what its first N mutants do
//   robust_mutate --emit BASE M        print the recipe of mutant M of BASE ("fixture:allkinds")
//   robust_mutate --self-test          check that crashes, hangs, memory and bad errors are caught
//   robust_mutate --child FILE         (internal) open, list and scan FILE; exit 0 read, 1 error
//
// Options: --mkjet PATH  --jetcat PATH  --ado-scan PATH  --corpus DIR  --fixtures DIR  --keep DIR  --work DIR
//          --mutants N  --seed S  --jobs J  --budget SECONDS
// Environment (overrides the defaults, not explicit options): ROBUST_SEED (a number, or "random"),
// ROBUST_MUTANTS, ROBUST_JOBS, ROBUST_BUDGET, ROBUST_READERS ("engine": every mutant through the
// engine alone; by default every 4th goes through robust_scan_ado and every 4th through jetcat).
#include "robust/Mutate.h"
#include "robust/Runner.h"
#include "robust/ScanAll.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace robust;

#ifndef QUARVEL_BINARY_DIR
#define QUARVEL_BINARY_DIR "."
#endif
#ifndef QUARVEL_SOURCE_DIR
#define QUARVEL_SOURCE_DIR "."
#endif
#ifndef QUARVEL_CORPUS_DIR
#define QUARVEL_CORPUS_DIR ""
#endif

namespace {

// Stand-ins for a faulty reader, for --self-test: the child misbehaves as ROBUST_FAKE says.
int fakeChild()
{
    std::string fake = getenv("ROBUST_FAKE");
    if (fake == "segv") {
        volatile int* p = nullptr;
        return *p;
    }
    if (fake == "abort")
        abort();
    if (fake == "spin") {
        volatile uint64_t i = 0;
        for (;;)
            i = i + 1;
    }
    if (fake == "sleep")
        for (;;)
            pause();
    try {
        if (fake == "alloc") {
            std::vector<std::unique_ptr<char[]>> hog;
            for (;;) {
                hog.emplace_back(new char[64 << 20]);
                memset(hog.back().get(), 1, 64 << 20);
            }
        }
        if (fake == "throw")
            throw std::runtime_error("not the engine's error");
    } catch (const std::exception& e) {
        return strayExit(e);
    }
    if (fake == "twolines") {
        fprintf(stderr, "-2147467259 first line\nsecond line\n");
        return 1;
    }
    if (fake == "noerror")
        return 1;
    if (fake == "error") {
        fprintf(stderr, "-2147467259 Unrecognized database format 'x'.\n");
        return 1;
    }
    if (fake == "notes") {
        fprintf(stderr, "jetcat: T: The table 'T' is damaged.\n-2147467259 The table 'U' is damaged.\n");
        return 1;
    }
    return 0;
}

int childMain(const char* path)
{
    if (getenv("ROBUST_FAKE"))
        return fakeChild();
    try {
        ScanResult r = scanDatabase(path);
        printf("%llu tables, %llu rows, %llu values, checksum %016llx\n", (unsigned long long)r.tables,
               (unsigned long long)r.rows, (unsigned long long)r.values, (unsigned long long)r.checksum);
        if (r.errors) {
            fprintf(stderr, "%d %s\n", r.firstNumber, r.firstDescription.c_str());
            // The open failed: an error. A table that failed after others were read: a partial read.
            return r.tables == 0 ? 1 : 0;
        }
        return 0;
    } catch (const std::exception& e) {
        return strayExit(e);
    } catch (...) {
        fprintf(stderr, "unknown exception\n");
        return 5;
    }
}

Bytes readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeFile(const fs::path& p, const Bytes& b)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(out);
}

std::string readText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int runTool(const std::vector<std::string>& argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> a;
        for (const auto& s : argv)
            a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = getenv(name);
    return v && *v ? v : fallback;
}

struct Options {
    std::string self, mkjet, jetcat, corpus = QUARVEL_CORPUS_DIR;
    std::string fixtures = std::string(QUARVEL_SOURCE_DIR) + "/tests/robust/fixtures";
    std::string keep = std::string(QUARVEL_BINARY_DIR) + "/robust-failures";
    std::string work, replay, recipe;
    uint64_t list = 0;
    bool selfTest = false;
    std::string emitBase;
    uint64_t emitMutant = 0;
    uint64_t seed = 20261222, mutants = 6000;
    std::string adoScan;
    int jobs = 2;
    bool rotate = true; // every 4th mutant through robust_scan_ado, every 4th through jetcat
    double budget = 110;
};

struct Base {
    std::string name; // "fixture:NAME" or "corpus:NAME"
    fs::path path;
    Bytes bytes;
    Layout layout;
};

std::string extensionOf(const std::string& name)
{
    return name.size() > 6 && name.substr(name.size() - 6) == ".accdb" ? ".accdb" : ".mdb";
}

class Test {
public:
    explicit Test(Options o) : opt(std::move(o)), runner(opt.self, opt.jetcat, opt.adoScan, Limits{}) {}

    fs::path makeWorkDir()
    {
        std::string root = opt.work;
        if (root.empty())
            root = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        std::string tmpl = root + "/quarvel-robust-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) {
            perror("mkdtemp");
            exit(2);
        }
        return work = fs::path(buf.data());
    }
    ~Test()
    {
        if (!work.empty()) {
            std::error_code ec;
            fs::remove_all(work, ec);
        }
    }

    // A fixture by name: "orders<N>" is mkjet's benchmark table; anything else is a description
    // in the fixtures folder.
    bool makeFixture(const std::string& name, const fs::path& out)
    {
        if (opt.mkjet.empty() || !fs::exists(opt.mkjet))
            return false;
        if (name.rfind("orders", 0) == 0)
            return runTool({opt.mkjet, "--orders", name.substr(6), out.string()}) == 0 && fs::exists(out);
        fs::path desc = fs::path(opt.fixtures) / (name + ".txt");
        return fs::exists(desc) && runTool({opt.mkjet, desc.string(), out.string()}) == 0 && fs::exists(out);
    }

    bool resolveBase(const std::string& base, const fs::path& recipeDir, Bytes& bytes)
    {
        auto colon = base.find(':');
        std::string kind = base.substr(0, colon), name = colon == std::string::npos ? "" : base.substr(colon + 1);
        fs::path p;
        if (kind == "corpus") {
            p = fs::path(opt.corpus) / name;
        } else if (kind == "file") {
            p = recipeDir / name;
        } else if (kind == "fixture") {
            p = work / ("base-" + name + ".mdb");
            if (!fs::exists(p) && !makeFixture(name, p))
                return false;
        } else {
            return false;
        }
        if (!fs::exists(p))
            return false;
        bytes = readFile(p);
        return true;
    }

    void collectBases()
    {
        if (!opt.mkjet.empty() && fs::exists(opt.mkjet)) {
            // A table on one inline usage map, one big enough for a reference map, and the
            // descriptions of the fixtures folder.
            std::vector<std::string> names{"orders3000", "orders30000"};
            if (fs::exists(opt.fixtures))
                for (const auto& e : fs::directory_iterator(opt.fixtures))
                    if (e.path().extension() == ".txt")
                        names.push_back(e.path().stem().string());
            std::sort(names.begin() + 2, names.end());
            for (const auto& n : names) {
                fs::path p = work / ("base-" + n + ".mdb");
                if (makeFixture(n, p))
                    addBase("fixture:" + n, p);
                else
                    fprintf(stderr, "warning: mkjet could not write fixture '%s'\n", n.c_str());
            }
        } else {
            fprintf(stderr, "mkjet not built: no fixtures\n");
        }
        if (!opt.corpus.empty() && fs::exists(opt.corpus)) {
            std::vector<fs::path> files;
            for (const auto& e : fs::directory_iterator(opt.corpus)) {
                auto ext = e.path().extension();
                if (ext == ".mdb" || ext == ".accdb")
                    files.push_back(e.path());
            }
            std::sort(files.begin(), files.end());
            for (const auto& f : files)
                addBase("corpus:" + f.filename().string(), f);
        } else {
            fprintf(stderr, "corpus folder absent: fixtures only\n");
        }
    }

    void addBase(const std::string& name, const fs::path& p)
    {
        Base b;
        b.name = name;
        b.path = p;
        b.bytes = readFile(p);
        b.layout = readLayout(b.bytes);
        bases.push_back(std::move(b));
    }

    Job jobFor(const fs::path& p, uint64_t size, Via via, size_t tag)
    {
        Job j;
        j.path = p.string();
        j.fileSize = size;
        j.via = runner.has(via) ? via : Via::Engine;
        j.tag = tag;
        return j;
    }

    // Runs one mutant alone, to confirm a failure and to shrink it.
    // A sparse size above the file's length makes the file that long, the rest a hole; the memory
    // limit then counts the whole length, as the reader maps all of it.
    Result runAlone(const Bytes& bytes, const std::string& ext, Via via, uint64_t sparseSize = 0)
    {
        fs::path p = work / ("alone" + ext);
        writeFile(p, bytes);
        uint64_t size = bytes.size();
        if (sparseSize > size) {
            std::error_code ec;
            fs::resize_file(p, sparseSize, ec);
            if (!ec)
                size = sparseSize;
        }
        return runner.runOne(jobFor(p, size, via, 0));
    }

    // Drops the edits that the failure does not need.
    Recipe shrink(const Recipe& r, const Bytes& base, const std::string& ext, Via via)
    {
        Recipe best = r;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (size_t i = 0; i < best.edits.size() && best.edits.size() > 1;) {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            Recipe trial = best;
            trial.edits.erase(trial.edits.begin() + long(i));
            if (isFailure(runAlone(applyEdits(base, trial.edits), ext, via).outcome))
                best = trial;
            else
                ++i;
        }
        return best;
    }

    void keepFailure(const Base& base, const Recipe& r, const Result& res, Via via)
    {
        std::string ext = extensionOf(base.name);
        Recipe small = shrink(r, base.bytes, ext, via);
        Bytes mutant = applyEdits(base.bytes, small.edits);
        fs::create_directories(opt.keep);
        std::string stem = base.name.substr(base.name.find(':') + 1);
        stem = stem.substr(0, stem.find('.'));
        stem += "-s" + std::to_string(r.seed) + "-m" + std::to_string(r.mutant);
        fs::path file = fs::path(opt.keep) / (stem + ext);
        fs::path recipe = fs::path(opt.keep) / (stem + ".recipe");
        writeFile(file, mutant);
        Recipe out = small;
        out.what.insert(out.what.begin(), std::string("failure: ") + res.describe() + " (" + viaName(via) + ")");
        std::ofstream(recipe) << recipeToText(out);
        printf("FAIL %s mutant %llu (seed %llu): %s [%s]\n     kept %s\n     recipe %s\n", base.name.c_str(),
               (unsigned long long)r.mutant, (unsigned long long)r.seed, res.describe().c_str(), viaName(via),
               file.c_str(), recipe.c_str());
        for (const auto& w : small.what)
            printf("       %s\n", w.c_str());
        fflush(stdout);
    }

    int mutationRun()
    {
        makeWorkDir();
        collectBases();
        if (bases.empty()) {
            printf("nothing to mutate: neither mkjet nor the corpus is available\n");
            return 77;
        }
        printf("seed %llu (set ROBUST_SEED to repeat or vary), %llu mutants over %zu base files, %d at a time;"
               " readers: engine%s%s\n",
               (unsigned long long)opt.seed, (unsigned long long)opt.mutants, bases.size(), opt.jobs,
               runner.has(Via::Ado) && opt.rotate ? ", robust_scan_ado (every 4th)" : "",
               runner.has(Via::Jetcat) && opt.rotate ? ", jetcat --scan (every 4th)" : "");
        int failures = 0;
        // The undamaged files first: they must read.
        for (const auto& b : bases) {
            for (Via via : {Via::Engine, Via::Ado, Via::Jetcat}) {
                if (!runner.has(via))
                    continue;
                Result r = runner.runOne(jobFor(b.path, b.bytes.size(), via, 0));
                if (isFailure(r.outcome)) {
                    ++failures;
                    printf("FAIL undamaged %s: %s [%s]\n", b.name.c_str(), r.describe().c_str(), viaName(via));
                } else if (r.outcome == Outcome::CleanError) {
                    printf("note: undamaged %s gives an error: %s [%s]\n", b.name.c_str(), r.stderrText.c_str(),
                           viaName(via));
                }
            }
        }

        struct Planned {
            size_t base;
            uint64_t mutant;
            Via via;
        };
        std::vector<Planned> plan;
        uint64_t perBase = std::max<uint64_t>(1, opt.mutants / bases.size());
        for (uint64_t m = 0; m < perBase; ++m)
            for (size_t b = 0; b < bases.size(); ++b)
                plan.push_back({b, m,
                                !opt.rotate      ? Via::Engine
                                    : m % 4 == 1 ? Via::Ado
                                    : m % 4 == 3 ? Via::Jetcat
                                                 : Via::Engine});

        std::map<Outcome, uint64_t> counts;
        std::vector<Recipe> slotRecipe(size_t(opt.jobs));
        struct Failed {
            size_t plan;
            Recipe recipe;
            Result result;
        };
        std::vector<Failed> failed;
        auto t0 = std::chrono::steady_clock::now();
        size_t ran = 0;
        long maxRss = 0;
        double slowest = 0;
        bool outOfTime = false;
        std::vector<Recipe> recipes(plan.size());
        size_t total = plan.size();
        // Batches, so the time budget is checked as the run goes.
        for (size_t from = 0; from < total && !outOfTime; from += 200) {
            size_t n = std::min<size_t>(200, total - from);
            runner.run(
                n, opt.jobs,
                [&](size_t i, size_t slot) {
                    const Planned& p = plan[from + i];
                    const Base& b = bases[p.base];
                    recipes[from + i] = makeMutant(b.bytes, b.layout, b.name, opt.seed, p.mutant);
                    Bytes m = applyEdits(b.bytes, recipes[from + i].edits);
                    fs::path path = work / ("slot" + std::to_string(slot) + extensionOf(b.name));
                    writeFile(path, m);
                    return jobFor(path, m.size(), p.via, from + i);
                },
                [&](size_t i, const Result& r) {
                    ++ran;
                    maxRss = std::max(maxRss, r.maxRssKb);
                    if (!isFailure(r.outcome))
                        slowest = std::max(slowest, r.seconds);
                    if (isFailure(r.outcome))
                        failed.push_back({from + i, recipes[from + i], r});
                    else
                        ++counts[r.outcome];
                    recipes[from + i] = Recipe{};
                });
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (elapsed > opt.budget && from + n < total) {
                printf("time budget of %.0f s used up after %zu of %zu mutants\n", opt.budget, ran, total);
                outOfTime = true;
            }
        }
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

        // Confirm each failure alone (a timeout under load may be the machine, not the engine).
        uint64_t slowOnce = 0;
        for (const auto& f : failed) {
            const Planned& p = plan[f.plan];
            const Base& b = bases[p.base];
            Via via = runner.has(p.via) ? p.via : Via::Engine;
            Result again = runAlone(applyEdits(b.bytes, f.recipe.edits), extensionOf(b.name), via);
            if (!isFailure(again.outcome) && f.result.outcome == Outcome::Timeout) {
                ++slowOnce;
                ++counts[again.outcome];
                printf("note: %s mutant %llu timed out under load but took %.3f s alone\n", b.name.c_str(),
                       (unsigned long long)p.mutant, again.seconds);
                continue;
            }
            if (!isFailure(again.outcome) && f.result.outcome == Outcome::BadExit && f.result.status == 127) {
                ++counts[again.outcome];
                printf("note: %s mutant %llu: the reader could not be started (rebuilt during the run?); alone it "
                       "passed\n",
                       b.name.c_str(), (unsigned long long)p.mutant);
                continue;
            }
            ++failures;
            ++counts[f.result.outcome];
            if (failures <= 25)
                keepFailure(b, f.recipe, isFailure(again.outcome) ? again : f.result, via);
            else if (failures == 26)
                printf("more failures: counted, not kept\n");
        }

        printf("\n%zu mutants in %.1f s (seed %llu):", ran, elapsed, (unsigned long long)opt.seed);
        for (const auto& [o, n] : counts)
            printf(" %s %llu,", outcomeName(o), (unsigned long long)n);
        printf(" largest child RSS %ld KB, slowest passing child %.3f s\n", maxRss, slowest);
        if (slowOnce)
            printf("%llu mutant(s) were slow only under load\n", (unsigned long long)slowOnce);
        if (failures) {
            printf("%d FAILURE(S); kept in %s. Repeat with ROBUST_SEED=%llu, or one case with\n  %s --recipe "
                   "FILE.recipe\n",
                   failures, opt.keep.c_str(), (unsigned long long)opt.seed, opt.self.c_str());
            return 1;
        }
        printf("no failures\n");
        return 0;
    }

    // Reads one case: a recipe (its base made or found, its edits applied) or a database file.
    // Returns 0 pass, 1 fail, 77 skipped.
    int replayOne(const fs::path& p, bool keepIt)
    {
        Bytes bytes;
        uint64_t sparseSize = 0;
        std::string ext = ".mdb";
        std::string label = p.filename().string();
        if (p.extension() == ".recipe") {
            Recipe r;
            try {
                r = recipeFromText(readText(p));
            } catch (const std::exception& e) {
                printf("FAIL %s: unreadable recipe: %s\n", label.c_str(), e.what());
                return 1;
            }
            Bytes base;
            if (!resolveBase(r.base, p.parent_path(), base)) {
                printf("skip %s: base %s not available\n", label.c_str(), r.base.c_str());
                return 77;
            }
            bytes = applyEdits(base, r.edits);
            sparseSize = r.sparseSize;
            ext = extensionOf(r.base);
        } else {
            bytes = readFile(p);
            ext = p.extension().string() == ".accdb" ? ".accdb" : ".mdb";
        }
        int worst = 0;
        for (Via via : {Via::Engine, Via::Ado, Via::Jetcat}) {
            if (!runner.has(via))
                continue;
            Result r = runAlone(bytes, ext, via, sparseSize);
            bool bad = isFailure(r.outcome);
            printf("%s %s [%s]: %s\n", bad ? "FAIL" : "ok  ", label.c_str(), viaName(via), r.describe().c_str());
            if (bad)
                worst = 1;
        }
        if (keepIt) {
            fs::create_directories(opt.keep);
            fs::path out = fs::path(opt.keep) / (p.stem().string() + ext);
            writeFile(out, bytes);
            printf("     mutant written to %s\n", out.c_str());
        }
        return worst;
    }

    int replayRun()
    {
        makeWorkDir();
        std::vector<fs::path> cases;
        if (fs::exists(opt.replay))
            for (const auto& e : fs::directory_iterator(opt.replay)) {
                auto ext = e.path().extension();
                if (ext == ".recipe" || ext == ".mdb" || ext == ".accdb" || ext == ".bin")
                    cases.push_back(e.path());
            }
        std::sort(cases.begin(), cases.end());
        if (cases.empty()) {
            printf("no regression cases in %s\n", opt.replay.c_str());
            return 77;
        }
        int failures = 0, skipped = 0;
        for (const auto& c : cases) {
            int r = replayOne(c, false);
            failures += r == 1;
            skipped += r == 77;
        }
        printf("%zu case(s): %d failed, %d skipped\n", cases.size(), failures, skipped);
        return failures ? 1 : skipped == int(cases.size()) ? 77 : 0;
    }

    // Prints each base's layout and what its first mutants do, without running them.
    int listRun(uint64_t n)
    {
        makeWorkDir();
        collectBases();
        for (const auto& b : bases) {
            printf("%s: Jet %d, %u pages: %zu tdef, %zu data, %zu long-value, %zu bitmap\n", b.name.c_str(),
                   b.layout.format, b.layout.pages, b.layout.tdefPages.size(), b.layout.dataPages.size(),
                   b.layout.lvalPages.size(), b.layout.mapPages.size());
            for (uint64_t m = 0; m < n; ++m) {
                Recipe r = makeMutant(b.bytes, b.layout, b.name, opt.seed, m);
                for (const auto& w : r.what)
                    printf("  %llu: %s\n", (unsigned long long)m, w.c_str());
            }
        }
        return 0;
    }

    // Prints the recipe of mutant M of the named base (as the run with this seed makes it).
    int emitRun(const std::string& baseName, uint64_t m)
    {
        makeWorkDir();
        collectBases();
        for (const auto& b : bases)
            if (b.name == baseName) {
                fputs(recipeToText(makeMutant(b.bytes, b.layout, b.name, opt.seed, m)).c_str(), stdout);
                return 0;
            }
        fprintf(stderr, "no base file %s\n", baseName.c_str());
        return 2;
    }

    // The harness must see every kind of failure: runs stand-in readers that crash, hang, run out
    // of memory, throw or print a malformed error, and checks how each one is classified.
    int selfTest()
    {
        makeWorkDir();
        fs::path p = work / "any.mdb";
        writeFile(p, Bytes(4096, 0));
        struct Case {
            const char* fake;
            Outcome expected;
        };
        const Case cases[] = {
            {"ok", Outcome::Read},          {"error", Outcome::CleanError},  {"notes", Outcome::CleanError},
            {"segv", Outcome::Signal},      {"abort", Outcome::Signal},      {"spin", Outcome::Signal},
            {"sleep", Outcome::Timeout},    {"alloc", Outcome::OutOfMemory}, {"throw", Outcome::StrayException},
            {"twolines", Outcome::BadExit}, {"noerror", Outcome::BadExit}};
        // Each outcome told by its own cause, however busy the machine: the spinning child by the
        // CPU limit (one second of processor time), the hog by the address-space limit, within a
        // wall clock far beyond either. Only the child that waits for ever meets the wall clock, so
        // its limit may be short.
        const Limits spacious = runner.currentLimits();
        Limits quick = spacious;
        quick.cpuSeconds = 1;
        int bad = 0;
        for (const auto& c : cases) {
            if (c.expected == Outcome::OutOfMemory && !memoryLimitApplies()) {
                printf("skip %-9s (no address-space limit under the sanitizer)\n", c.fake);
                continue;
            }
            Limits l = quick;
            if (c.expected == Outcome::Timeout)
                l.wallSeconds = 1.0;
            // Touching 256 MB costs CPU time in page faults, more than a second on a busy machine:
            // the hog must meet the memory limit before the CPU limit.
            if (c.expected == Outcome::OutOfMemory)
                l.cpuSeconds = 30;
            runner.setLimits(l);
            setenv("ROBUST_FAKE", c.fake, 1);
            Result r = runner.runOne(jobFor(p, 4096, Via::Engine, 0));
            bool ok = r.outcome == c.expected;
            const std::string fake = c.fake;
            // Stopped by the CPU limit: SIGXCPU at the soft limit (SIGKILL at the hard one).
            if (fake == "spin")
                ok = ok && (r.status == SIGXCPU || r.status == SIGKILL);
            // Held by the limit: it never had more memory than the address space it was given.
            if (fake == "alloc")
                ok = ok && uint64_t(r.maxRssKb) * 1024 <= l.memoryBase + 4096;
            printf("%s %-9s -> %s (expected %s)\n", ok ? "ok  " : "FAIL", c.fake, r.describe().c_str(),
                   outcomeName(c.expected));
            bad += !ok;
        }
        runner.setLimits(spacious);
        unsetenv("ROBUST_FAKE");
        return bad ? 1 : 0;
    }

    int recipeRun()
    {
        makeWorkDir();
        return replayOne(opt.recipe, true);
    }

private:
    Options opt;
    Runner runner;
    fs::path work;
    std::vector<Base> bases;
};

std::string selfPath(const char* argv0)
{
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0) : p.string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return childMain(argv[2]);

    Options o;
    o.self = selfPath(argv[0]);
    std::string seed = envOr("ROBUST_SEED", "");
    if (seed == "random")
        o.seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000000ull;
    else if (!seed.empty())
        o.seed = std::stoull(seed);
    o.mutants = std::stoull(envOr("ROBUST_MUTANTS", std::to_string(o.mutants)));
    o.jobs = std::stoi(envOr("ROBUST_JOBS", std::to_string(o.jobs)));
    o.budget = std::stod(envOr("ROBUST_BUDGET", std::to_string(o.budget)));
    o.rotate = envOr("ROBUST_READERS", "all") != "engine";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                fprintf(stderr, "%s needs a value\n", a.c_str());
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--mkjet")
            o.mkjet = value();
        else if (a == "--jetcat")
            o.jetcat = value();
        else if (a == "--ado-scan")
            o.adoScan = value();
        else if (a == "--corpus")
            o.corpus = value();
        else if (a == "--fixtures")
            o.fixtures = value();
        else if (a == "--keep")
            o.keep = value();
        else if (a == "--work")
            o.work = value();
        else if (a == "--mutants")
            o.mutants = std::stoull(value());
        else if (a == "--seed")
            o.seed = std::stoull(value());
        else if (a == "--jobs")
            o.jobs = std::stoi(value());
        else if (a == "--budget")
            o.budget = std::stod(value());
        else if (a == "--replay")
            o.replay = value();
        else if (a == "--recipe")
            o.recipe = value();
        else if (a == "--list")
            o.list = std::stoull(value());
        else if (a == "--self-test")
            o.selfTest = true;
        else if (a == "--emit") {
            o.emitBase = value();
            o.emitMutant = std::stoull(value());
        } else {
            fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (!o.jetcat.empty() && !fs::exists(o.jetcat))
        o.jetcat.clear();
    if (!o.adoScan.empty() && !fs::exists(o.adoScan))
        o.adoScan.clear();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Test t(o);
    if (!o.replay.empty())
        return t.replayRun();
    if (!o.recipe.empty())
        return t.recipeRun();
    if (o.list)
        return t.listRun(o.list);
    if (o.selfTest)
        return t.selfTest();
    if (!o.emitBase.empty())
        return t.emitRun(o.emitBase, o.emitMutant);
    return t.mutationRun();
}
