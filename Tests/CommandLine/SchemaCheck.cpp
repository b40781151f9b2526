/*
 * Keeps one checker subprocess at the end of a Unix socket pair and turns its one-line answers
 * into test results. Matches and JournalLines both go through one shared instance; each call to
 * Ask writes a whole request and reads its answer before returning, so requests need no numbers. A
 * checker that did not start or went silent gives a text other than "ok", which counts as a
 * refusal.
 */
#include "SchemaCheck.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace
{
// The checker process, started at the first check. It reads requests on a
// socket that is its standard input and output (a socket, so that a write
// after it died fails instead of raising SIGPIPE here), and ends when that
// closes: when the test program ends, however it ends.
class Checker final
{
public:
    Checker()
    {
        int ends[2];
        // Close-on-exec keeps both ends out of other programs started from here; a stray copy of
        // ends[0] would hide the close that ends the checker. The dup2 copies below do not inherit
        // the flag.
        if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);
        // posix_spawn wants writable, null-terminated strings, so these must live until it
        // returns.
        std::string python = VRX_SCHEMA_PYTHON, script = VRX_SCHEMA_CHECK, folder = VRX_SCHEMA_FOLDER;
        char* argv[] = { python.data(), script.data(), folder.data(), nullptr };
        if (posix_spawn (&process, argv[0], &actions, nullptr, argv, environ) != 0)
            process = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (ends[1]);
        // Only the child holds the other end now, so its death ends a read at once instead of
        // after the time limit.
        socket = ends[0];
    }

    ~Checker()
    {
        // Closing comes first: the checker ends on end of input, so waiting before it would hang.
        if (socket >= 0)
            ::close (socket);
        if (process > 0)
            ::waitpid (process, nullptr, 0);
    }

    Checker (const Checker&) = delete;
    Checker& operator= (const Checker&) = delete;

    // "ok", or what is wrong.
    std::string Ask (const std::string& schema, const std::string& text)
    {
        // The byte count lets the text hold newlines: "{}" for list.schema.json is sent as
        // "list.schema.json 2", a newline, then "{}".
        const std::string request = schema + " " + std::to_string (text.size()) + "\n" + text;
        for (size_t sent = 0; sent < request.size();)
        {
            const ssize_t wrote = process > 0 ? ::send (socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL) : -1;
            if (wrote <= 0)
                return "the schema checker " VRX_SCHEMA_CHECK " did not take the text (see its message above)";
            sent += size_t (wrote);
        }
        std::string answer;
        for (;;)
        {
            pollfd ready { socket, POLLIN, 0 };
            char c = 0;
            // The 30 s apply to each byte, not to the whole answer.
            if (::poll (&ready, 1, 30'000) != 1 || ::recv (socket, &c, 1, 0) != 1)
                return "the schema checker " VRX_SCHEMA_CHECK " gave no answer (see its message above)";
            if (c == '\n')
                return answer;
            answer += c;
        }
    }

private:
    pid_t process = -1;
    int socket = -1;
};

Checker& TheChecker()
{
    static Checker checker;
    return checker;
}
}

namespace SchemaCheck
{
std::string SchemaOf (const std::vector<std::string>& arguments)
{
    // The command word, after the options that may stand before it.
    auto first = arguments.begin();
    bool help = false, version = false;
    for (; first != arguments.end() && ! first->empty() && (*first)[0] == '-'; ++first)
    {
        help = help || *first == "--help" || *first == "-h";
        version = version || *first == "--version";
    }
    // A command word wins over the flags: "--help list" gives list.schema.json, "--help" alone
    // gives the help document.
    const std::string word = first != arguments.end() ? *first : help ? "help" : version ? "version" : "";
    if (word == "help" || word == "version")
        return "command-line.schema.json#/$defs/" + word;
    if (word == "list" || word == "history" || word == "report")
        return word + ".schema.json";
    if (word == "update" || word == "factory-reset" || word == "tb3-upgrade")
        return "run.schema.json";
    return "command-line.schema.json#/$defs/noCommand";
}

testing::AssertionResult Matches (const std::string& schema, const std::string& text)
{
    const std::string answer = TheChecker().Ask (schema, text);
    if (answer == "ok")
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << schema << " refuses it: " << answer << "\nthe text:\n" << text;
}

testing::AssertionResult JournalLines (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::string line;
    std::ostringstream refused;
    // Refused lines are collected, so one failure shows them all; a missing file yields no line
    // and passes.
    for (int number = 1; std::getline (file, line); ++number)
        if (const std::string answer = TheChecker().Ask ("journal-line.schema.json", line); answer != "ok")
            refused << "\nline " << number << ": " << answer << "\n  " << line;
    if (refused.str().empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << path << ": journal-line.schema.json refuses" << refused.str();
}
}
