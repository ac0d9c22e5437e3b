#include "platform/db/Database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/shell/PrivateFile.h"

namespace taxloom::db {

Database::~Database() { close(); }

sqlite3* Database::handle() const {
    if (!db_) throw DatabaseError(SQLITE_MISUSE, "The database is not connected");
    return db_;
}

void Database::fail(int rc, std::string_view what) const {
    std::string msg(what);
    if (db_) {
        msg += ": ";
        msg += sqlite3_errmsg(db_);
        rc = sqlite3_extended_errcode(db_) ? sqlite3_extended_errcode(db_) : rc;
    } else {
        msg += ": ";
        msg += sqlite3_errstr(rc);
    }
    throw DatabaseError(rc, msg);
}

void Database::open(const std::filesystem::path& directory) {
    try {
        shell::makePrivateFolders(directory);
    } catch (const shell::ShellError& e) {
        throw DatabaseError(SQLITE_CANTOPEN, e.what());
    }
    directory_ = directory;
    openFile((directory / kFileName).string());
}

void Database::openFile(const std::string& file) {
    close();
    // The database holds Social Security numbers: readable by the user alone.
    mode_t old = ::umask(077);
    // A connection is used by one thread at a time (the program's own), so
    // the engine need not lock it around every call: a pass over a year's
    // lines reads each column of each line through such a call.
    int rc =
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    ::umask(old);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(rc, "Cannot open the database " + file + ": " + msg);
    }
    file_ = file;
    configure();
}

void Database::configure() {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    exec(
        "PRAGMA case_sensitive_like=ON;"
        "PRAGMA foreign_keys=OFF;"
        "PRAGMA journal_mode=DELETE;"
        "PRAGMA synchronous=NORMAL;"
        // Reads go through the mapped file; the page cache holds the pages
        // a write changes until they are written. A year of a large
        // payroll must not keep hundreds of MiB of them in the program's
        // memory, nor its sorts and temporary tables: those spill to
        // temporary files beyond the cache's size.
        "PRAGMA temp_store=FILE;"
        "PRAGMA cache_size=-32768;"
        "PRAGMA mmap_size=1073741824;"
        "ATTACH DATABASE ':memory:' AS memory;");
    registerMoneyFunctions(db_);
}

void Database::close() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    depth_ = 0;
}

void Database::exec(std::string_view sql) {
    std::string s(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(handle(), s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DatabaseError(sqlite3_extended_errcode(db_), msg + " [" + s.substr(0, 200) + "]");
    }
}

bool Database::tableExists(std::string_view name) const {
    std::string n(name);
    std::string schema = "main";
    std::string lower = n;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower.rfind("memory.", 0) == 0) {
        schema = "memory";
        n = n.substr(7);
    }
    if (n.size() > 2 && n.front() == '[' && n.back() == ']') n = n.substr(1, n.size() - 2);
    std::string sql = "SELECT 1 FROM " + schema + ".sqlite_master WHERE type='table' AND name=? COLLATE NOCASE";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(SQLITE_ERROR, "tableExists");
    sqlite3_bind_text(st, 1, n.c_str(), -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

std::int64_t Database::changes() const { return sqlite3_changes64(handle()); }
std::int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(handle()); }

Database::Transaction::Transaction(Database& db) : db_(db) {
    if (db_.depth_ == 0) {
        db_.exec("BEGIN IMMEDIATE");
    } else {
        savepoint_ = "tl_sp" + std::to_string(++db_.savepointSeq_);
        db_.exec("SAVEPOINT " + savepoint_);
    }
    ++db_.depth_;
}

Database::Transaction::~Transaction() {
    if (!done_) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Database::Transaction::commit() {
    if (done_) return;
    if (savepoint_.empty()) db_.exec("COMMIT");
    else db_.exec("RELEASE " + savepoint_);
    done_ = true;
    --db_.depth_;
}

void Database::Transaction::rollback() {
    if (done_) return;
    done_ = true;
    --db_.depth_;
    if (!db_.isOpen()) return;
    if (savepoint_.empty()) db_.exec("ROLLBACK");
    else db_.exec("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
}

}  // namespace taxloom::db
