#include "platform/db/Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/shell/PrivateFile.h"

namespace taxloom::db {

Database::~Database() { close(); }

sqlite3* Database::handle() const {
    if (!db_) throw DatabaseError(SQLITE_MISUSE, "The database is not connected");
    return db_;
}

std::string CauseText(const std::exception& e) {
    if (const auto* d = dynamic_cast<const DatabaseError*>(&e)) return d->reason();
    return e.what();
}

std::string Database::statementErrorText(int code, std::string_view message, std::string_view statement) const {
    const std::string where =
        file_.empty() || file_ == ":memory:" ? std::string("the database") : "the database file " + file_;
    const std::string engine = " (" + std::string(message) + ")";
    switch (code & 0xff) {
        case SQLITE_FULL:
            return "The disk is full: " + where + " cannot grow" + engine + ". Free some space and try again.";
        case SQLITE_IOERR:
            return "The disk could not be read or written: " + where + engine + ". Check the disk and try again.";
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return "No permission to write " + where + engine + ".";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "The database is damaged: " + where + engine + ".";
        default:
            if (statement.empty()) return std::string(message);
            return std::string(message) + " [" + std::string(statement.substr(0, 200)) + "]";
    }
}

void Database::fail(int rc, std::string_view what) const {
    std::string msg(what);
    if (db_) {
        const int code = sqlite3_extended_errcode(db_);
        switch (code & 0xff) {
            case SQLITE_FULL:
            case SQLITE_IOERR:
            case SQLITE_READONLY:
            case SQLITE_PERM:
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB:
                throw DatabaseError(code, statementErrorText(code, sqlite3_errmsg(db_), what),
                                    statementErrorText(code, sqlite3_errmsg(db_), {}));
            default:
                break;
        }
        msg += ": ";
        msg += sqlite3_errmsg(db_);
        rc = code ? code : rc;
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

namespace {

bool onDisk(const std::string& file) { return !file.empty() && file != ":memory:" && file.rfind("file:", 0) != 0; }

// The database file itself, never what a link in its place points to: a
// link there could send the employees' SSNs into any file the user may
// write. Something other than an ordinary file is refused as well.
void refuseLink(const std::string& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return;  // created by the open, 0600
        throw DatabaseError(SQLITE_CANTOPEN, "Cannot open the database " + file + ": " + shell::failureReason(errno));
    }
    if (S_ISLNK(st.st_mode))
        throw DatabaseError(SQLITE_CANTOPEN, "Cannot open the database " + file +
                                                 ": it is a link to another file, and the database is only ever "
                                                 "opened as a file of its own. Remove the link and start again.");
    if (!S_ISREG(st.st_mode))
        throw DatabaseError(SQLITE_CANTOPEN, "Cannot open the database " + file + ": it is not an ordinary file");
}

// The database and the engine's journal files beside it are readable by the
// user alone, whatever mode an earlier version or a copy gave them (the
// engine creates its journals with the database's own mode).
void makePrivate(const std::string& file) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string name = file + suffix;
        int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (*suffix || errno == ENOENT) continue;
            throw DatabaseError(SQLITE_CANTOPEN,
                                "Cannot open the database " + file + ": " + shell::failureReason(errno));
        }
        struct stat st {};
        int err = 0;
        if (::fstat(fd, &st) != 0) err = errno;
        else if (S_ISREG(st.st_mode) && (st.st_mode & 07777) != (S_IRUSR | S_IWUSR) &&
                 ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
            err = errno;
        ::close(fd);
        if (err)
            throw DatabaseError(SQLITE_CANTOPEN,
                                "The database file " + name +
                                    " cannot be made readable by the user alone: " + shell::failureReason(err));
    }
}

}  // namespace

void Database::openFile(const std::string& file) { connect(file, true); }

bool Database::inFile() const { return isOpen() && onDisk(file_); }

void Database::openBeside(const Database& other) {
    if (!other.inFile()) throw DatabaseError(SQLITE_MISUSE, "A second connection is opened only to a database file");
    const std::string file = other.file_;
    connect(file, false);
    directory_ = other.directory_;
    // The first connection maps the file up to its limit; a second mapping
    // of the same pages would count them again against the program. This
    // one reads through its own page cache, whose size is bounded.
    exec("PRAGMA mmap_size=0");
}

void Database::connect(const std::string& file, bool create) {
    close();
    if (onDisk(file)) {
        refuseLink(file);
        for (const char* suffix : {"-journal", "-wal"}) refuseLink(file + suffix);
    }
    // The database holds Social Security numbers: readable by the user alone.
    mode_t old = ::umask(077);
    // A connection is used by one thread at a time (the program's own), so
    // the engine need not lock it around every call: a pass over a year's
    // lines reads each column of each line through such a call.
    // NOFOLLOW: a link put in place of the file after the check above is
    // refused by the engine itself.
    int rc = sqlite3_open_v2(
        file.c_str(), &db_,
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
        nullptr);
    ::umask(old);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(rc, "Cannot open the database " + file + ": " + msg);
    }
    file_ = file;
    try {
        configure();
        if (onDisk(file)) makePrivate(file);
    } catch (...) {
        close();
        throw;
    }
}

bool Database::transactionOpen() const { return sqlite3_get_autocommit(handle()) == 0; }

void Database::stopWhen(const std::atomic<bool>* flag) {
    // The engine asks every thousand steps of a statement; a statement that
    // is stopped fails as one interrupted.
    if (flag)
        sqlite3_progress_handler(
            handle(), 1000, [](void* f) { return static_cast<const std::atomic<bool>*>(f)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(flag));
    else sqlite3_progress_handler(handle(), 0, nullptr, nullptr);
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
    registerNameCollation(db_);
}

void Database::close() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    endedAll();
    watched_.clear();
    dataVersion_ = -1;
    kept_.clear();
}

void Database::exec(std::string_view sql) {
    std::string s(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(handle(), s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        const int code = sqlite3_extended_errcode(db_);
        throw DatabaseError(code, statementErrorText(code, msg, s), statementErrorText(code, msg, {}));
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

namespace {

// Numbers handed out to content versions, never twice.
std::atomic<std::uint64_t> nextVersion{1};

bool sameName(std::string_view lower, const char* name) {
    if (!name || std::strlen(name) != lower.size()) return false;
    for (std::size_t i = 0; i < lower.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != lower[i]) return false;
    return true;
}

}  // namespace

std::uint64_t Database::contentVersion(std::string_view table) {
    handle();
    if (watched_.empty()) {
        // Rows changed through this connection reach the update hook; a DELETE
        // of every row (which the engine may do without visiting the rows) and
        // a rollback reach the authorizer as their statements are prepared.
        // A transaction the engine rolls back by itself (after an I/O error,
        // say) reaches the rollback hook.
        sqlite3_update_hook(db_, &Database::rowChanged, this);
        sqlite3_set_authorizer(db_, &Database::authorize, this);
        sqlite3_rollback_hook(
            db_, [](void* self) { static_cast<Database*>(self)->changedAll(); }, this);
    }
    // Another connection's commit.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA main.data_version", -1, &st, nullptr) != SQLITE_OK)
        fail(sqlite3_extended_errcode(db_), "data_version");
    const std::int64_t dataVersion = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    if (dataVersion != dataVersion_) {
        dataVersion_ = dataVersion;
        changedAll();
    }
    std::string lower(table);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& w : watched_)
        if (w.name == lower) return w.version;
    watched_.push_back({lower, nextVersion++});
    return watched_.back().version;
}

void Database::changed(const char* table) {
    for (auto& w : watched_)
        if (sameName(w.name, table)) w.version = nextVersion++;
}

void Database::changedAll() {
    for (auto& w : watched_) w.version = nextVersion++;
}

int Database::authorize(void* self, int action, const char* a, const char* b, const char*, const char*) {
    auto* d = static_cast<Database*>(self);
    switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_DROP_TABLE:
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_TEMP_TABLE:
            // A table created anew (by a select too, whose rows reach no
            // hook) holds other rows than one of its name before it.
            d->changed(a);
            break;
        case SQLITE_ALTER_TABLE:
            // A rename is told by the table's old name alone: the table that
            // takes the new name is not known here.
            d->changedAll();
            break;
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
            if (a && std::strcmp(a, "ROLLBACK") == 0) d->changedAll();
            break;
        default:
            break;
    }
    return SQLITE_OK;
}

void Database::rowChanged(void* self, int, const char*, const char* table, long long) {
    static_cast<Database*>(self)->changed(table);
}

std::int64_t Database::changes() const { return sqlite3_changes64(handle()); }
std::int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(handle()); }

Database::Transaction::Transaction(Database& db) : db_(db) {
    // The engine ended the transaction by itself (after an I/O error, say):
    // what is begun now stands on its own, not inside one that is gone.
    if (db_.depth_ > 0 && !db_.transactionOpen()) db_.endedAll();
    if (db_.depth_ == 0) {
        db_.exec("BEGIN IMMEDIATE");
    } else {
        savepoint_ = "tl_sp" + std::to_string(++db_.savepointSeq_);
        db_.exec("SAVEPOINT " + savepoint_);
    }
    outer_ = db_.outerEnded_;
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

// The depth follows what the engine did: it is lowered only once the
// statement went through, and where the whole transaction ended (an outer
// COMMIT or ROLLBACK, or the engine rolling back by itself after a failure)
// every savepoint inside it ended with it.
void Database::Transaction::end(bool keep) {
    if (savepoint_.empty()) db_.exec(keep ? "COMMIT" : "ROLLBACK");
    else db_.exec(keep ? "RELEASE " + savepoint_ : "ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
}

void Database::Transaction::finish(bool keep) {
    if (done_) return;
    // Ended already with the transaction it was inside of.
    if (outer_ != db_.outerEnded_ || !db_.isOpen()) {
        done_ = true;
        if (keep) throw DatabaseError(SQLITE_ERROR, "The transaction had already ended; nothing was committed.");
        return;
    }
    try {
        end(keep);
    } catch (...) {
        if (!db_.transactionOpen()) db_.endedAll();
        throw;
    }
    done_ = true;
    if (savepoint_.empty()) db_.endedAll();
    else --db_.depth_;
}

void Database::Transaction::commit() { finish(true); }

void Database::Transaction::rollback() { finish(false); }

void Database::endedAll() {
    depth_ = 0;
    ++outerEnded_;
}

}  // namespace taxloom::db
