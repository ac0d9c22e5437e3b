#include "platform/db/Query.h"

#include <sqlite3.h>
#include <strings.h>

#include "platform/db/Bind.h"

namespace taxloom::db {

int Row::indexOf(std::string_view name) const {
    const auto& cols = *columns_;
    for (size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].size() == name.size() && strncasecmp(cols[i].data(), name.data(), name.size()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

const Value& Row::operator[](std::string_view name) const {
    int i = indexOf(name);
    if (i < 0) throw DatabaseError(SQLITE_ERROR, "Field '" + std::string(name) + "' not found");
    return values_[static_cast<size_t>(i)];
}

Query& Query::setSql(std::string sql) {
    sql_ = std::move(sql);
    clearParams();
    close();
    return *this;
}

Query& Query::clearParams() {
    positional_.clear();
    named_.clear();
    return *this;
}

Query& Query::bind(Value v) {
    positional_.push_back(std::move(v));
    return *this;
}

Query& Query::bindAll(std::vector<Value> values) {
    for (auto& v : values) positional_.push_back(std::move(v));
    return *this;
}

Query& Query::bind(std::string name, Value v) {
    if (!name.empty() && (name[0] == ':' || name[0] == '@' || name[0] == '$')) name.erase(0, 1);
    for (auto& ch : name) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    named_[name] = std::move(v);
    return *this;
}

void Query::close() {
    rows_.clear();
    pos_ = 0;
}

const Row& Query::current() const {
    if (pos_ >= rows_.size()) throw DatabaseError(SQLITE_RANGE, "No current record");
    return rows_[pos_];
}

namespace {

Value columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<long long>(sqlite3_column_int64(st, i)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(st, i));
        case SQLITE_NULL:
            return Value();
        default: {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return Value(std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, i))));
        }
    }
}

struct StmtGuard {
    sqlite3_stmt* st = nullptr;
    ~StmtGuard() {
        if (st) sqlite3_finalize(st);
    }
};

}  // namespace

void Query::run(const std::function<void(const Row&)>* sink, bool keep, std::int64_t* changes) {
    close();
    sqlite3* db = db_->handle();
    const char* tail = sql_.c_str();
    const char* end = sql_.c_str() + sql_.size();
    size_t nextPositional = 0;
    std::int64_t total = 0;
    while (tail && tail < end) {
        StmtGuard g;
        const char* start = tail;
        int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &g.st, &tail);
        if (rc != SQLITE_OK) {
            std::string stmt(start, std::min<size_t>(static_cast<size_t>(end - start), 300));
            throw DatabaseError(sqlite3_extended_errcode(db),
                                db_->statementErrorText(sqlite3_extended_errcode(db), sqlite3_errmsg(db), stmt),
                                db_->statementErrorText(sqlite3_extended_errcode(db), sqlite3_errmsg(db), {}));
        }
        if (!g.st) continue;  // whitespace or a comment
        int n = sqlite3_bind_parameter_count(g.st);
        for (int p = 1; p <= n; ++p) {
            const char* pname = sqlite3_bind_parameter_name(g.st, p);
            if (!pname || pname[0] == '?') {
                if (nextPositional >= positional_.size())
                    throw DatabaseError(
                        SQLITE_RANGE,
                        "Missing parameter " + std::to_string(nextPositional + 1) + " [" + sql_.substr(0, 200) + "]",
                        "Missing parameter " + std::to_string(nextPositional + 1));
                bindValue(g.st, p, positional_[nextPositional++]);
            } else {
                std::string key(pname + 1);
                for (auto& ch : key) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
                auto it = named_.find(key);
                if (it == named_.end()) throw DatabaseError(SQLITE_RANGE, std::string("Missing parameter ") + pname);
                bindValue(g.st, p, it->second);
            }
        }
        int cols = sqlite3_column_count(g.st);
        std::shared_ptr<std::vector<std::string>> names;
        if (cols > 0) {
            names = std::make_shared<std::vector<std::string>>();
            for (int c = 0; c < cols; ++c) names->emplace_back(sqlite3_column_name(g.st, c));
            rows_.clear();
            columns_ = names;
        }
        while (true) {
            rc = sqlite3_step(g.st);
            if (rc == SQLITE_ROW) {
                std::vector<Value> vals;
                vals.reserve(static_cast<size_t>(cols));
                for (int c = 0; c < cols; ++c) vals.push_back(columnValue(g.st, c));
                Row row(names, std::move(vals));
                if (sink) (*sink)(row);
                if (keep) rows_.push_back(std::move(row));
            } else if (rc == SQLITE_DONE) {
                break;
            } else {
                std::string stmt(start, std::min<size_t>(static_cast<size_t>(tail - start), 300));
                throw DatabaseError(sqlite3_extended_errcode(db),
                                    db_->statementErrorText(sqlite3_extended_errcode(db), sqlite3_errmsg(db), stmt),
                                    db_->statementErrorText(sqlite3_extended_errcode(db), sqlite3_errmsg(db), {}));
            }
        }
        if (cols == 0 || sqlite3_stmt_readonly(g.st) == 0) total += sqlite3_changes64(db);
    }
    if (changes) *changes = total;
    pos_ = 0;
}

Query& Query::open() {
    run(nullptr, true, nullptr);
    return *this;
}

std::int64_t Query::execSQL() {
    std::int64_t n = 0;
    run(nullptr, false, &n);
    return n;
}

void Query::forEach(const std::function<void(const Row&)>& fn) { run(&fn, false, nullptr); }

std::int64_t execSql(Database& db, std::string sql, std::vector<Value> params) {
    Query q(db);
    q.setSql(std::move(sql)).bindAll(std::move(params));
    return q.execSQL();
}

Value scalar(Database& db, std::string sql, std::vector<Value> params) {
    Query q(db);
    q.setSql(std::move(sql)).bindAll(std::move(params));
    q.open();
    if (q.eof() || q.current().size() == 0) return {};
    return q.current().at(0);
}

}  // namespace taxloom::db
