// SPDX-License-Identifier: MIT
// The engine's bus-error guard, in a plain program so that no test framework's own crash handler
// stands in the way:
//  - a file cut short under an open reader gives the "changed" error, and the handler that was in
//    place before the engine's is not called for it;
//  - a bus error outside the engine's maps goes on to that earlier handler;
//  - with no earlier handler, such a bus error still ends the process (checked in a child).
#include "jet/Jet.h"
#include "support/JetWriter.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int failures = 0;
#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                              \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

sigjmp_buf back;
volatile sig_atomic_t userHandlerCalls = 0;

void userHandler(int, siginfo_t*, void*)
{
    userHandlerCalls = userHandlerCalls + 1;
    siglongjmp(back, 1);
}

std::string tempDir()
{
    char tmpl[] = "/tmp/faultguardXXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

std::string writeFixture(const std::string& dir)
{
    jetwriter::Database db;
    auto& t = db.table("Rows");
    t.column("ID", jetwriter::Kind::Long)
        .column("Name", jetwriter::Kind::Text, 50)
        .column("Note", jetwriter::Kind::Memo);
    for (int i = 1; i <= 2000; ++i)
        t.row({i, "row " + std::to_string(i), i % 10 ? jetwriter::Value() : jetwriter::Value::repeat("memo ", 400)});
    const std::string file = dir + "/rows.mdb";
    db.write(file);
    return file;
}

// Maps a file of four pages, cuts it to nothing and reads past the end: a bus error outside the
// engine's maps. Returns false when the read came back (the fault was swallowed). Nothing here
// needs destroying, as the handler may jump out of it.
bool foreignFault(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, 4 * 4096) != 0)
        return true;
    void* m = ::mmap(nullptr, 4 * 4096, PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED || ::ftruncate(fd, 0) != 0)
        return true;
    volatile const char* p = static_cast<const char*>(m);
    const char c = p[2 * 4096];
    (void)c;
    return false;
}

// The child run: no handler of its own, only the engine's.
int child(const std::string& dir)
{
    {
        auto db = jet::Database::open(writeFixture(dir));
        (void)db->table("Rows")->rowCount();
    }
    foreignFault(dir + "/foreign.bin");
    return 0; // reached only when the fault was swallowed
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2]);

    const std::string dir = tempDir();
    if (dir.empty())
        return 1;

    // A handler of the program's own, in place before the engine's.
    struct sigaction sa {};
    sa.sa_sigaction = userHandler;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);

    const std::string file = writeFixture(dir);
    {
        auto db = jet::Database::open(file);
        auto t = db->table("Rows");
        const uint32_t n = t->rowCount();
        CHECK(n == 2000);
        jet::RowReader reader(t);
        std::vector<jet::Value> v;
        reader.read(0, v);
        CHECK(::truncate(file.c_str(), 3 * 4096) == 0);
        std::string error;
        if (sigsetjmp(back, 1) == 0) {
            try {
                for (uint32_t r = 0; r < n; ++r)
                    reader.read(r, v);
            } catch (const jet::Error& e) {
                error = e.what();
            }
        }
        CHECK(error == jet::err::fileChanged(file));
        CHECK(userHandlerCalls == 0);
    }

    // Outside the engine's maps the earlier handler is called.
    const std::string foreign = dir + "/foreign.bin";
    if (sigsetjmp(back, 1) == 0)
        foreignFault(foreign);
    CHECK(userHandlerCalls == 1);

    // Without an earlier handler the process still ends (by the signal, or by a sanitizer's report).
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGBUS, SIG_DFL);
        execl("/proc/self/exe", argv[0], "--child", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    CHECK(pid > 0 && waitpid(pid, &status, 0) == pid);
    CHECK(!(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 127)));
    if (WIFSIGNALED(status))
        CHECK(WTERMSIG(status) == SIGBUS);

    std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0)
        ++failures;
    if (failures)
        std::fprintf(stderr, "%d checks failed\n", failures);
    else
        std::printf("fault guard: all checks passed\n");
    return failures ? 1 : 0;
}
