#include "import/ImportErrors.h"

#include <cctype>
#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include <sqlite3.h>

namespace taxloom::import {

namespace {
constexpr std::int32_t code(std::uint32_t v) { return static_cast<std::int32_t>(v); }

std::string withReason(std::string line, const std::string& reason) {
    if (!reason.empty()) line += " - " + reason;
    return line;
}

std::string comLine(std::int32_t c, const std::string& step, const std::string& supportPage) {
    const char* text = nullptr;
    if (c == code(0x80040416) || c == code(0x80040408)) text = "QuickBooks is not running. Start QuickBooks! ERROR: ";
    else if (c == code(0x80040417)) text = "The QuickBooks file is not open. Open the file! ERROR: ";
    else if (c == code(0x80040418))
        text = "First time accessing QuickBooks file. Log in as Admin to allow access! ERROR: ";
    else if (c == code(0x80040424)) text = "QuickBooks did not finish initialization. Try again later. ERROR: ";
    else if (c == code(0x8004030A)) text = "This version of qbXML is not currently supported. ERROR: ";
    else if (c == code(0x8004041C)) text = "An internal QuickBooks error occured while accessing the data. ERROR: ";
    else if (c == code(0x80040403))
        text =
            "The company data file could not be read; the reason below names the fault and where it is. Save the "
            "file again from QuickBooks. ERROR: ";
    else if (c == code(0x8004041A)) text = "Error - Taxloom does not have permission to access this file! ERROR: ";
    else if (c == code(0x8004041B)) text = "Unable to lock necessary data. Try again later. ERROR: ";
    else if (c == code(0x8004040E))
        return "Not enough memory to finish process. See " + supportPage + " for details. ERROR: " + step;
    else if (c == code(0x8004040C)) text = "There was a problem starting the session. Install the SDK. ERROR: ";
    else if (c == code(0x80040407))
        text = "It appears the QuickBooks installation is incomplete. Install the SDK. ERROR: ";
    else if (c == code(0x80040438))
        text = "It appears that multiple company files are open. Only one company can be open at a time. ERROR: ";
    if (text) return text + step;
    return "There was a data load error. See " + supportPage + " for details. ERROR: QB " + std::to_string(c) + "-" +
           step;
}

std::string dbLine(int c, const std::string& step, const std::string& supportPage) {
    if (c == 11949)
        return "There was an error loading the data. Make sure, in QuickBooks, that Taxloom has access to Personal "
               "Data. See " +
               supportPage + " for details. ERROR: " + step;
    return "There was a database error. See " + supportPage + " for details. ERROR: TL-" + std::to_string(c) + "-" +
           step;
}

}  // namespace

std::string QBComErrorText(std::int32_t c, const std::string& step, const std::string& supportPage,
                           const std::string& reason) {
    return withReason(comLine(c, step, supportPage), reason);
}

std::string QBDatabaseErrorText(int c, const std::string& step, const std::string& supportPage,
                                const std::string& reason) {
    return withReason(dbLine(c, step, supportPage), reason);
}

std::string GenericErrorText(const std::string& step, const std::string& reason) {
    if (!reason.empty()) return "There was an ERROR loading the data. Error: " + step + " - " + reason;
    return "There was an ERROR loading the data. Error: " + step + " Contact Corvell tech support.";
}

std::string DatabaseErrorReason(int code, const std::string& text) {
    // The statement the layer appends in brackets is of no use to the user.
    std::string message = text;
    if (auto open = message.find(" ["); open != std::string::npos && !message.empty() && message.back() == ']')
        message.erase(open);
    switch (code & 0xff) {
        case SQLITE_FULL:
            return "The disk is full: there is no room left to write the data. Free some space and load again. (" +
                   message + ")";
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
            return "No permission to write the database. (" + message + ")";
        case SQLITE_CANTOPEN:
            return "The file cannot be opened. (" + message + ")";
        case SQLITE_IOERR:
            return "The disk could not be written or read. (" + message + ")";
        default:
            return message;
    }
}

bool QBVersionSupported(const std::string& majorVersion, int maxVersion) {
    long long v = 0;
    const char* b = majorVersion.data();
    const char* e = b + majorVersion.size();
    while (b < e && *b == ' ') ++b;
    while (e > b && e[-1] == ' ') --e;
    auto [p, ec] = std::from_chars(b, e, v);
    if (b == e || ec != std::errc() || p != e) return true;  // not a whole number
    return v <= maxVersion;
}

namespace {

// "15.0" or "15" as (15, 0); nothing for any other text.
std::optional<std::pair<int, int>> qbxmlVersion(std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    int major = 0, minor = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), major);
    if (ec != std::errc() || p == v.data()) return std::nullopt;
    if (p != v.data() + v.size()) {
        if (*p != '.') return std::nullopt;
        auto [q, ec2] = std::from_chars(p + 1, v.data() + v.size(), minor);
        if (ec2 != std::errc() || q != v.data() + v.size()) return std::nullopt;
    }
    return std::pair{major, minor};
}

}  // namespace

bool QbxmlVersionListed(const std::vector<std::string>& supported, int major, int minor) {
    return std::any_of(supported.begin(), supported.end(), [&](const std::string& s) {
        auto v = qbxmlVersion(s);
        return v && v->first == major && v->second == minor;
    });
}

QbxmlVersion QbxmlVersionNeeded(bool lists, bool payrollReport) {
    QbxmlVersion v{1, 0};
    if (payrollReport) v = std::max(v, QbxmlVersion{3, 0});
    if (lists) v = std::max(v, QbxmlVersion{5, 0});
    return v;
}

std::optional<QbxmlVersion> ChooseQbxmlVersion(const std::vector<std::string>& supported, QbxmlVersion needed) {
    std::optional<QbxmlVersion> best;
    for (const auto& s : supported) {
        auto v = qbxmlVersion(s);
        if (!v) continue;
        const QbxmlVersion listed{v->first, v->second};
        if (listed < needed || listed > kNewestQbxml) continue;
        if (!best || listed > *best) best = listed;
    }
    return best;
}

std::string UnsupportedQbxmlText(const std::string& product, const std::vector<std::string>& supported,
                                 QbxmlVersion needed) {
    std::string list;
    bool newer = false;
    for (const auto& s : supported) {
        list += (list.empty() ? "" : ", ") + s;
        if (auto v = qbxmlVersion(s); v && QbxmlVersion{v->first, v->second} > kNewestQbxml) newer = true;
    }
    const std::string range = needed == kNewestQbxml ? "qbXML " + needed.text()
                                                     : "any of qbXML " + needed.text() + " to " + kNewestQbxml.text();
    std::string text = (product.empty() ? std::string("This QuickBooks") : product) + " supports qbXML " + list +
                       " but not " + range + ", which Taxloom uses. ";
    return text + (newer ? "You will need to upgrade Taxloom to use this version of QuickBooks."
                         : "Update QuickBooks to a release that supports qbXML " + needed.text() + " or later.");
}

namespace {

std::string listed(const std::vector<std::string>& versions) {
    std::string list;
    for (const auto& v : versions) list += (list.empty() ? "" : ", ") + v;
    return list;
}

std::string trimmed(std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return std::string(v);
}

}  // namespace

std::string HostCountry(const std::optional<std::string>& country, const std::vector<std::string>& supported) {
    if (country) {
        std::string c = trimmed(*country);
        for (char& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (!c.empty()) return c == "US" ? std::string() : c;
    }
    // Without a Country the versions tell: the Canadian and UK editions
    // list their own ("CA2.0", "UK3.0") and no plain US version.
    std::string other;
    for (const auto& s : supported) {
        const std::string v = trimmed(s);
        if (qbxmlVersion(v)) return {};
        std::size_t letters = 0;
        while (letters < v.size() && std::isalpha(static_cast<unsigned char>(v[letters]))) ++letters;
        if (letters > 0 && other.empty() && qbxmlVersion(std::string_view(v).substr(letters)))
            other = v.substr(0, letters);
    }
    for (char& ch : other) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return other == "US" ? std::string() : other;
}

std::string OtherEditionText(const std::string& product, const std::string& country,
                             const std::vector<std::string>& supported) {
    std::string where, payroll;
    if (country == "CA") where = "Canada", payroll = "Canadian payroll";
    else if (country == "UK" || country == "GB") where = "United Kingdom", payroll = "UK payroll";
    else where = "country " + country, payroll = "the payroll of that country";
    std::string text = (product.empty() ? std::string("This QuickBooks") : product) + " (" + where + ") keeps " +
                       payroll + "; Taxloom files US payroll taxes.";
    if (!supported.empty()) text += " It answers in qbXML " + listed(supported) + ".";
    return text +
           " Nothing was loaded. Open the company file in a US edition of QuickBooks (its payroll in US dollars, "
           "with US states and Social Security numbers) and load again.";
}

std::string HostUnansweredText(const std::vector<std::string>& asked) {
    return "This QuickBooks answered none of the questions Taxloom asks first (which QuickBooks it is, in qbXML " +
           listed(asked) +
           "): it supports neither the US edition's qbXML 1.0 nor the Canadian or UK editions' versions (error "
           "0x8004030A). Nothing was loaded. Taxloom reads the US edition of QuickBooks 2006 or later; update "
           "QuickBooks, or open the company file in a US edition, and load again.";
}

bool NoPayrollServiceStatus(int statusCode) { return statusCode == 3250 || statusCode == 3262; }

std::string NoPayrollServiceText(int statusCode, const std::string& message) {
    return "QuickBooks did not give the payroll item detail report (status " + std::to_string(statusCode) +
           (message.empty() ? std::string() : ": " + message) +
           "). The connection to QuickBooks is fine: this company file has no QuickBooks payroll service turned on, "
           "and without it QuickBooks gives its payroll reports to no other program. Export the payroll reports from "
           "QuickBooks as files instead and load them with \"Large File\" ticked (the instructions in this window "
           "tell how). Nothing was loaded.";
}

}  // namespace taxloom::import
