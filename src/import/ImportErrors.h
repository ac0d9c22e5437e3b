#pragma once
// The lines that end a failed import run, and the QuickBooks version check.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace taxloom::import {

// Each line may carry `reason`, the failing layer's own text (the file and
// line, or the XML offset, with the field and value at fault): it follows
// the error number and step as " - " + reason, so that the user learns what
// to correct.

// The line of a failed QuickBooks call with result code `code` (compared as
// a signed 32-bit number) during step `step`.
std::string QBComErrorText(std::int32_t code, const std::string& step, const std::string& supportPage,
                           const std::string& reason = "");

// The line of a database engine error number `code` during step `step`.
std::string QBDatabaseErrorText(int code, const std::string& step, const std::string& supportPage,
                                const std::string& reason = "");

// The line of any other failure during step `step`; with a reason it says
// that reason in place of sending the user to support.
std::string GenericErrorText(const std::string& step, const std::string& reason = "");

// The reason of a database error as the user should read it: a full disk
// and a missing permission say so before the engine's own text.
std::string DatabaseErrorReason(int code, const std::string& message);

// Whether the QuickBooks major version text is supported: a whole number no
// greater than `maxVersion`; a text that is not a whole number passes.
bool QBVersionSupported(const std::string& majorVersion, int maxVersion);

// Whether a host's SupportedQBXMLVersion list ("13.0", "15.0", "16.0")
// holds qbXML major.minor.
bool QbxmlVersionListed(const std::vector<std::string>& supported, int major, int minor);

// A qbXML version, ordered.
struct QbxmlVersion {
    int major = 0, minor = 0;
    auto operator<=>(const QbxmlVersion&) const = default;
    std::string text() const { return std::to_string(major) + "." + std::to_string(minor); }
};
// The host question exists in every version: it is asked in the first, so
// that any QuickBooks answers it.
inline constexpr QbxmlVersion kHostQueryVersion{1, 0};
// The newest version whose requests and responses the import knows.
inline constexpr QbxmlVersion kNewestQbxml{15, 0};
// The first version that has every query a run sends: the company (1.0),
// the employee and vendor lists (1.0, asked for in pages through iterators
// since 5.0) and the payroll item detail report (3.0).
QbxmlVersion QbxmlVersionNeeded(bool lists, bool payrollReport);
// The version later requests are asked in: the highest the host lists from
// `needed` up to kNewestQbxml (other editions' versions, "CA3.0", are not
// the US edition's); nothing when it lists none of them.
std::optional<QbxmlVersion> ChooseQbxmlVersion(const std::vector<std::string>& supported, QbxmlVersion needed);

// The message refusing a host that lists no version from `needed` up to
// kNewestQbxml, naming the versions it lists and what to upgrade.
std::string UnsupportedQbxmlText(const std::string& product, const std::vector<std::string>& supported,
                                 QbxmlVersion needed);

// The edition a host answers for: its Country ("US", "CA", "UK"), or where
// it gives none, the country its listed versions name ("CA3.0") when it
// lists no version of the US edition; "" for a US host or one that says
// nothing of it.
std::string HostCountry(const std::optional<std::string>& country, const std::vector<std::string>& supported);

// The refusal of a QuickBooks of another country's edition: "QuickBooks
// Pro 2008 (Canada) keeps Canadian payroll; Taxloom files US payroll
// taxes. ..." with the versions it lists.
std::string OtherEditionText(const std::string& product, const std::string& country,
                             const std::vector<std::string>& supported);

// The refusal of a QuickBooks that answered the host question in none of
// the versions asked (`asked`, "1.0", "CA2.0", ...).
std::string HostUnansweredText(const std::vector<std::string>& asked);

// The refusal of a payroll report that QuickBooks does not give for want of
// its payroll service (status 3250 or 3262), with QuickBooks' own words.
bool NoPayrollServiceStatus(int statusCode);
std::string NoPayrollServiceText(int statusCode, const std::string& message);

}  // namespace taxloom::import
