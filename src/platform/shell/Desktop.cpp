#include "platform/shell/Desktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/ShellError.h"

extern char** environ;

namespace taxloom::shell {

namespace {

// What xdg-open's exit status says, for the message.
std::string openerFailure(int code) {
    switch (code) {
        case 1:
            return "the opener did not understand its command line";
        case 2:
            return "the file or page does not exist";
        case 3:
            return "no program to open it is installed";
        case 4:
            return "no program could open it";
        default:
            return "the opener ended with status " + std::to_string(code);
    }
}

// Starts xdg-open with one argument, without a shell. xdg-open ends at once
// with a failure status when no program takes the document, so its status
// is awaited for a moment: a failure is thrown with the reason. Past that
// moment it is running the program (some run in the foreground), which
// counts as opened; it is then reaped in the background so no zombie stays.
void launchOpener(const std::string& argument) {
    std::vector<std::string> args = {"xdg-open", argument};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        throw ShellError("The desktop's opener (xdg-open) cannot be started: " + std::string(std::strerror(rc)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
            throw ShellError("Could not open " + argument + ": " +
                             (WIFEXITED(status) ? openerFailure(WEXITSTATUS(status))
                                                : std::string("the opener was stopped by a signal")) +
                             ".");
        }
        if (r < 0 && errno != EINTR) return;  // not ours to wait for any more
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

}  // namespace

void openUrl(std::string_view url) {
    if (!(startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://") || startsWithNoCase(url, "mailto:")))
        throw ShellError("Not a web address: " + std::string(url));
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20) throw ShellError("Not a web address: it holds a control character.");
    launchOpener(std::string(url));
}

void openFile(const std::filesystem::path& file) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(file, ec);
    if (ec || !std::filesystem::exists(abs, ec)) throw ShellError("The file " + file.string() + " does not exist.");
    // An absolute path never starts with "-", so the opener cannot take it for an option.
    launchOpener(abs.lexically_normal().string());
}

}  // namespace taxloom::shell
