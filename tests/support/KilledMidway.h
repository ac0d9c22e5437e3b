#pragma once
// A kill in the middle of a database build: the work runs in a child process
// over the same database file and the child is killed outright (SIGKILL, no
// handler, no rollback of its own) when a trigger fires. What the parent
// then reads is what a user finds after a crash at that point.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace taxloom::testing {

// `triggerSql` creates a TEMP trigger that calls kill_here() at the chosen
// point. True when the child died by that kill (the point was reached).
inline bool KilledMidway(db::Database& db, const std::string& triggerSql, const std::function<void()>& work) {
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        sqlite3_create_function(
            db.handle(), "kill_here", 0, SQLITE_UTF8, nullptr,
            [](sqlite3_context*, int, sqlite3_value**) { ::raise(SIGKILL); }, nullptr, nullptr);
        try {
            db::execSql(db, triggerSql);
            work();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace taxloom::testing
