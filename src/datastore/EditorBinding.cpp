#include "datastore/EditorBinding.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "datastore/Values.h"

namespace taxloom {

namespace {

bool isIdentChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

void checkFieldName(std::string_view name) {
    if (name.empty()) throw BindingNameError("A bound control has no field name");
    for (char ch : name)
        if (!isIdentChar(ch)) throw BindingNameError("Not a field name: " + std::string(name));
}

void checkTableName(std::string_view table) {
    std::string_view inner = table;
    bool bracketed = table.size() >= 2 && table.front() == '[' && table.back() == ']';
    if (bracketed) inner = table.substr(1, table.size() - 2);
    if (inner.empty()) throw BindingNameError("A bound statement has no table name");
    for (char ch : inner)
        if (!isIdentChar(ch) && !(bracketed && ch == '-'))
            throw BindingNameError("Not a table name: " + std::string(table));
}

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (*b == '+') ++b;
    if (b == e) return std::nullopt;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e) return std::nullopt;
    return v;
}

// A plain amount: optional sign, digits, optional point and digits.
std::optional<Currency> parseMoney(std::string_view text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    size_t i = 0;
    if (t[i] == '-' || t[i] == '+') ++i;
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(t[i]))) digits = true;
        else if (t[i] == '.' && !point) point = true;
        else return std::nullopt;
    }
    if (!digits) return std::nullopt;
    return Currency::parse(t);
}

std::optional<std::string> parseDate(std::string_view text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    try {
        return SQLDateText(t);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "h:mm", "h:mm:ss", each with an optional "AM"/"PM"; gives "hh:mm:ss".
std::optional<std::string> parseTime(std::string_view text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    int pm = -1;  // -1 none, 0 AM, 1 PM
    if (t.size() >= 2) {
        std::string tail = t.substr(t.size() - 2);
        for (auto& ch : tail) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (tail == "AM" || tail == "PM") {
            pm = tail == "PM" ? 1 : 0;
            t = trimmed(t.substr(0, t.size() - 2));
        }
    }
    int parts[3] = {0, 0, 0};
    int n = 0;
    size_t pos = 0;
    while (n < 3) {
        size_t colon = t.find(':', pos);
        std::string_view piece =
            std::string_view(t).substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        if (piece.empty() || piece.size() > 2) return std::nullopt;
        for (char ch : piece)
            if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
        parts[n++] = std::stoi(std::string(piece));
        if (colon == std::string::npos) break;
        pos = colon + 1;
        if (n == 3) return std::nullopt;
    }
    if (n < 2) return std::nullopt;
    int h = parts[0], m = parts[1], s = parts[2];
    if (pm >= 0) {
        if (h < 1 || h > 12) return std::nullopt;
        if (h == 12) h = 0;
        if (pm == 1) h += 12;
    }
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    return std::string(buf);
}

std::string todayText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return SQLDateText(std::chrono::year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday);
}

bool isKeyEdit(const BoundControl& c) { return c.cls == BoundClass::Edit && ControlKindLetter(c.name) == 'k'; }

std::string memoFromValue(const std::string& s) { return s; }

}  // namespace

std::int64_t BoundSql::exec(db::Query& q) const {
    q.setSql(sql);
    q.bindAll(params);
    return q.execSQL();
}

std::string ControlFieldName(std::string_view controlName) {
    auto p = controlName.find('_');
    return p == std::string_view::npos ? std::string() : std::string(controlName.substr(p + 1));
}

char ControlKindLetter(std::string_view controlName) {
    return controlName.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(controlName[0])));
}

std::optional<db::Value> ControlSQLValue(std::string_view controlName, std::string_view text, int userNumber) {
    std::string field = ControlFieldName(controlName);
    if (field == "ChgBy") return db::Value(userNumber);
    if (field == "ChgDt") return db::Value(todayText());
    switch (ControlKindLetter(controlName)) {
        case 'c':
            if (auto m = parseMoney(text)) return db::Value(*m);
            return std::nullopt;
        case 'i':
            if (auto i = parseInteger(text)) return db::Value(static_cast<long long>(*i));
            return std::nullopt;
        case 'k':
            if (auto i = parseInteger(text); i && *i > 0) return db::Value(static_cast<long long>(*i));
            return std::nullopt;
        case 'd':
            if (auto d = parseDate(text)) return db::Value(*d);
            return std::nullopt;
        case 't':
            if (auto t = parseTime(text)) return db::Value(*t);
            return std::nullopt;
        case 'x': {
            std::string t = trimmed(text);
            auto sp = t.find(' ');
            if (sp == std::string::npos) return std::nullopt;
            auto d = parseDate(t.substr(0, sp));
            auto tm = parseTime(t.substr(sp + 1));
            if (!d || !tm) return std::nullopt;
            return db::Value(*d + " " + *tm);
        }
        default:  // 's' and any other letter: text
            if (text.empty()) return std::nullopt;
            return db::Value(std::string(text));
    }
}

std::string MemoText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (ch == '\n') {
            out += "\r\n";
        } else {
            out += ch;
        }
    }
    return out;
}

db::Value ControlWriteValue(const BoundControl& c, int userNumber) {
    switch (c.cls) {
        case BoundClass::Edit:
            if (auto v = ControlSQLValue(c.name, c.text, userNumber)) return *v;
            return {};
        case BoundClass::Memo:
            if (c.text.empty()) return {};
            return db::Value(MemoText(c.text));
        case BoundClass::CheckBox:
            return db::Value(c.checked);
        case BoundClass::ComboBox:
        case BoundClass::ListBox:
            if (c.itemIndex >= 0 && c.itemIndex < static_cast<int>(c.items.size()))
                return db::Value(static_cast<long long>(c.items[static_cast<size_t>(c.itemIndex)].key));
            return {};
        case BoundClass::CheckListBox:
            return db::Value(GetCheckListBits(c));
        case BoundClass::DatePicker:
            if (auto d = parseDate(c.text)) return db::Value(*d);
            return {};
        case BoundClass::TimePicker:
            if (auto t = parseTime(c.text)) return db::Value(*t);
            return {};
    }
    return {};
}

BoundSql BuildInsertSQL(const BoundForm& form, int tag, int userNumber, std::string_view table) {
    checkTableName(table);
    std::string fields, marks;
    BoundSql st;
    for (const auto& c : form) {
        if (c.tag != tag) continue;
        db::Value v = ControlWriteValue(c, userNumber);
        // A check box and a check-list box always write; the others only with a value.
        if (v.isNull()) continue;
        std::string field = ControlFieldName(c.name);
        checkFieldName(field);
        if (!fields.empty()) {
            fields += ", ";
            marks += ", ";
        }
        fields += field;
        marks += "?";
        st.params.push_back(std::move(v));
    }
    if (fields.empty()) return {};
    st.sql = "INSERT INTO " + std::string(table) + " (" + fields + ") VALUES (" + marks + ")";
    return st;
}

BoundSql BuildUpdateSQL(const BoundForm& form, int tag, int userNumber, std::string_view table) {
    checkTableName(table);
    std::string sets, keyField, keyText;
    bool haveKey = false;
    BoundSql st;
    for (const auto& c : form) {
        if (c.tag != tag) continue;
        std::string field = ControlFieldName(c.name);
        checkFieldName(field);
        if (isKeyEdit(c)) {
            keyField = field;
            keyText = c.text;
            haveKey = true;
            continue;
        }
        if (!sets.empty()) sets += ", ";
        sets += field + " = ?";
        st.params.push_back(ControlWriteValue(c, userNumber));
    }
    if (!haveKey) throw std::logic_error("No key field is bound for " + std::string(table));
    if (sets.empty()) return {};
    st.sql = "UPDATE " + std::string(table) + " SET " + sets + " WHERE " + keyField + " = ?";
    if (auto k = parseInteger(keyText)) st.params.emplace_back(static_cast<long long>(*k));
    else st.params.emplace_back(keyText);
    return st;
}

BoundSql BuildSelectSQL(const BoundForm& form, int tag, std::string_view table, std::string_view keyField,
                        std::int64_t keyValue) {
    checkTableName(table);
    std::string fields;
    for (const auto& c : form) {
        if (c.tag != tag) continue;
        std::string field = ControlFieldName(c.name);
        checkFieldName(field);
        if (!fields.empty()) fields += ", ";
        fields += field;
    }
    if (fields.empty()) return {};
    BoundSql st;
    st.sql = "SELECT " + fields + " FROM " + std::string(table);
    if (!keyField.empty()) {
        checkFieldName(keyField);
        st.sql += " WHERE " + std::string(keyField) + " = ?";
        st.params.emplace_back(static_cast<long long>(keyValue));
    }
    return st;
}

std::string FormatMoneyHashDot00(const Currency& amount) {
    std::string s = amount.toString(2);
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return s;
}

void LoadFormFields(BoundForm& form, int tag, std::int64_t keyValue, std::string_view table, std::string_view keyField,
                    db::Query& query, const BoundSql& statement) {
    BoundSql st = statement.empty() ? BuildSelectSQL(form, tag, table, keyField, keyValue) : statement;
    if (st.empty()) return;
    struct Closer {
        db::Query& q;
        ~Closer() { q.close(); }
    } closer{query};
    query.setSql(st.sql);
    query.bindAll(st.params);
    query.open();
    if (query.eof()) return;
    const db::Row& row = query.current();
    for (auto& c : form) {
        if (c.tag != tag) continue;
        const db::Value& v = row[ControlFieldName(c.name)];
        if (v.isNull()) continue;
        switch (c.cls) {
            case BoundClass::Edit:
                c.text = ControlKindLetter(c.name) == 'c' ? FormatMoneyHashDot00(v.asCurrency()) : v.asString();
                break;
            case BoundClass::Memo:
                c.text = memoFromValue(v.asString());
                break;
            case BoundClass::CheckBox:
                c.checked = v.asBool();
                break;
            case BoundClass::ComboBox:
            case BoundClass::ListBox:
                c.itemIndex = IndexOfKey(c, v.asInt());
                break;
            case BoundClass::CheckListBox:
                SetCheckListBits(v.asString(), c);
                break;
            case BoundClass::DatePicker:
            case BoundClass::TimePicker:
                c.text = v.asString();
                break;
        }
    }
}

void ClearFormFields(BoundForm& form, int tag, std::string_view nowDate, std::string_view nowTime) {
    for (auto& c : form) {
        if (c.tag != tag) continue;
        switch (c.cls) {
            case BoundClass::Edit:
            case BoundClass::Memo:
                c.text.clear();
                break;
            case BoundClass::CheckBox:
                c.checked = false;
                break;
            case BoundClass::ComboBox:
            case BoundClass::ListBox:
                c.itemIndex = -1;
                break;
            case BoundClass::CheckListBox:
                c.itemChecked.assign(c.items.size(), false);
                break;
            case BoundClass::DatePicker:
                c.text = std::string(nowDate);
                break;
            case BoundClass::TimePicker:
                c.text = std::string(nowTime);
                break;
        }
    }
}

std::vector<std::string> InvalidBoundFields(const BoundForm& form, int tag) {
    std::vector<std::string> bad;
    for (const auto& c : form) {
        if (c.tag != tag || c.cls != BoundClass::Edit || isKeyEdit(c)) continue;
        if (trimmed(c.text).empty()) continue;
        if (!ControlSQLValue(c.name, c.text, 0)) bad.push_back(c.name);
    }
    return bad;
}

BoundControl* FindBound(BoundForm& form, std::string_view name) {
    for (auto& c : form)
        if (c.name == name) return &c;
    return nullptr;
}

const BoundControl* FindBound(const BoundForm& form, std::string_view name) {
    for (const auto& c : form)
        if (c.name == name) return &c;
    return nullptr;
}

void AddKeyedItem(BoundControl& c, const std::optional<std::string>& text, std::int64_t key) {
    c.items.push_back({text.value_or(std::string()), key});
    if (c.cls == BoundClass::CheckListBox) c.itemChecked.resize(c.items.size(), false);
}

int IndexOfKey(const BoundControl& c, std::int64_t key) {
    if (c.cls != BoundClass::ComboBox && c.cls != BoundClass::ListBox && c.cls != BoundClass::CheckListBox) return -1;
    for (size_t i = 0; i < c.items.size(); ++i)
        if (c.items[i].key == key) return static_cast<int>(i);
    return -1;
}

void SetCheckListBits(std::string_view bits, BoundControl& c) {
    c.itemChecked.resize(c.items.size(), false);
    for (size_t i = 0; i < bits.size() && i < c.itemChecked.size(); ++i) c.itemChecked[i] = bits[i] == '1';
}

std::string GetCheckListBits(const BoundControl& c) {
    std::string bits;
    for (size_t i = 0; i < c.items.size(); ++i) bits += i < c.itemChecked.size() && c.itemChecked[i] ? '1' : '0';
    return bits;
}

}  // namespace taxloom
