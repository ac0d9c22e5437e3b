#pragma once
// The database session and database: one SQLite file in the data folder,
// an attached in-memory schema "memory" for the work tables that live only
// while the program runs, exact money aggregates and functions, and
// case-sensitive LIKE.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <memory>
#include <vector>

struct sqlite3;

namespace taxloom::db {

// Every failure of the database layer; `code` is the engine's error number.
// what() may end with the statement that failed, for the developer's log;
// reason() is the cause alone, the text a user is shown.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, const std::string& message, std::string reason = {})
        : std::runtime_error(message), code_(code), reason_(reason.empty() ? message : std::move(reason)) {}
    int code() const { return code_; }
    const std::string& reason() const { return reason_; }

private:
    int code_;
    std::string reason_;
};

// The cause of a failure in words, as a user is shown it: a database
// error's reason (without the statement that failed), else what() itself.
std::string CauseText(const std::exception& e);

class Database {
public:
    static constexpr const char* kSessionName = "mySession";
    static constexpr const char* kDatabaseName = "myDB";
    static constexpr const char* kFileName = "Taxloom.db";

    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Connects to the database file in `directory` (created when missing).
    void open(const std::filesystem::path& directory);
    // Connects to one file, or ":memory:" for tests.
    void openFile(const std::string& file);
    // A second connection, with the same settings, to the database file
    // `other` is connected to (never created here: it exists), for reading
    // beside it on another thread.
    void openBeside(const Database& other);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // Whether the connection is to a database file (not one in memory).
    bool inFile() const;
    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path file() const { return file_; }
    sqlite3* handle() const;

    // Runs statements without parameters (a script of several is fine).
    void exec(std::string_view sql);
    // Whether a table exists, in the main or the in-memory schema
    // (names compared without regard to case, "memory." prefix allowed).
    bool tableExists(std::string_view name) const;
    std::int64_t changes() const;
    std::int64_t lastInsertRowId() const;

    // A number that stays the same for as long as the rows of `table` (of
    // the main schema) stay the same, and changes whenever they may have
    // changed: a row inserted, updated or deleted, the table emptied or
    // dropped, created anew or by a select, another table renamed to its name
    // (every table's number moves on with a rename), a rollback, a write by
    // another connection (a statement that could write the table moves it on
    // even where it changes no row). What
    // is worked out from the table's rows may be kept for as long as it
    // holds. No two tables, connections or moments share a number.
    std::uint64_t contentVersion(std::string_view table);

    // What is worked out from this database's tables and kept for as long as
    // it holds (its owner checks contentVersion): one object of each type,
    // made on first use, gone when the connection closes, so that nothing
    // kept outlives the data it describes or passes to another database.
    template <class T>
    T& kept() {
        std::shared_ptr<void>& slot = kept_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    // All-or-nothing work: commits only when commit() is called; nested
    // transactions become savepoints.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        void commit();
        void rollback();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        void end(bool keep);
        void finish(bool keep);
        Database& db_;
        std::string savepoint_;
        // Which outermost transaction this one is part of.
        std::uint64_t outer_ = 0;
        bool done_ = false;
    };
    bool inTransaction() const { return depth_ > 0; }
    // Whether a transaction is open on the connection, whoever began it.
    bool transactionOpen() const;

    // Statements of this connection stop with an error as soon as `flag` is
    // set (from any thread), until stopWhen(nullptr).
    void stopWhen(const std::atomic<bool>* flag);

    [[noreturn]] void fail(int rc, std::string_view what) const;
    // The text of a failed statement: the engine's message and the statement
    // in brackets, except where the disk is at fault (full, unreadable,
    // read-only), which is said in words naming the database file, without
    // the statement, which tells the user nothing. An empty statement gives
    // the cause alone (DatabaseError::reason()).
    std::string statementErrorText(int code, std::string_view message, std::string_view statement) const;

private:
    void connect(const std::string& file, bool create);
    void configure();
    // The tables whose content versions are kept, and the changes that
    // move them on (the engine's hooks call these).
    struct Watched {
        std::string name;  // lower case
        std::uint64_t version;
    };
    void changed(const char* table);
    void changedAll();
    static int authorize(void* self, int action, const char* a, const char* b, const char*, const char*);
    static void rowChanged(void* self, int, const char*, const char* table, long long);
    std::vector<Watched> watched_;
    std::int64_t dataVersion_ = -1;
    std::unordered_map<std::type_index, std::shared_ptr<void>> kept_;

    sqlite3* db_ = nullptr;
    std::filesystem::path directory_;
    std::string file_;
    // The transaction's end, with every savepoint inside it.
    void endedAll();
    int depth_ = 0;
    int savepointSeq_ = 0;
    // How many outermost transactions have ended.
    std::uint64_t outerEnded_ = 0;
};

// Registers the exact money functions on a connection (done by open()).
void registerMoneyFunctions(sqlite3* db);
// "ORDER BY LastName COLLATE NAMES": names in the language's order
// (NameCollation.cpp), for what people read; filing files keep their own.
inline constexpr const char* kNameCollation = "NAMES";
void registerNameCollation(sqlite3* db);

}  // namespace taxloom::db
