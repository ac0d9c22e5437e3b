#include "reports/file/Withholding1099.h"

#include "datastore/Values.h"
#include "session/ReportSession.h"
#include "platform/db/Query.h"

namespace taxloom {

using years::Form1099;

namespace {

constexpr Form1099 kForms[] = {Form1099::Nec, Form1099::Misc, Form1099::Int};

std::string formLabel(Form1099 f) { return std::string("1099-") + years::FormName(f); }

std::string withheldColumn(years::Payment p) { return years::InfoOf(p).column; }

}  // namespace

std::string IncomeOnFormSql(Form1099 form, int year) {
    std::string cond;
    for (const years::FormBox& b : years::BoxesOf(form, year)) {
        const years::PaymentInfo& info = years::InfoOf(b.payment);
        if (info.withheld) continue;
        cond += std::string(cond.empty() ? "" : " OR ") + "money_round(ifnull(m." + info.column + ", 0), 2) <> 0";
    }
    // A 1099-MISC may report direct sales of $5,000 or more alone.
    if (form == Form1099::Misc) cond += std::string(cond.empty() ? "" : " OR ") + "ifnull(m.DirectSales, 0) <> 0";
    return cond.empty() ? "0" : "(" + cond + ")";
}

std::string WithholdingOnFormSql(Form1099 form, int year) {
    // Placed on this form, or this is the one form the row has income on.
    std::string cond = "(ifnull(m.WithheldOn, '') = '" + std::string(years::FormName(form)) + "'";
    std::string alone;
    for (Form1099 other : kForms)
        if (other != form) alone += " AND NOT " + IncomeOnFormSql(other, year);
    return cond + " OR (1" + alone + "))";
}

std::vector<UnplacedWithholding> FindUnplacedWithholding(db::Database& db, int year) {
    std::string select =
        "SELECT m.rowid AS RowId, ifnull(m.WithheldOn, '') AS WithheldOn, v.Id, v.Name, v.FirstName, "
        "v.LastName, m.Name AS SummaryName, m." +
        withheldColumn(years::Payment::FederalIncomeTaxWithheld) + " AS Federal, m." +
        withheldColumn(years::Payment::StateTaxWithheld) + " AS State";
    for (Form1099 f : kForms)
        select += ", CASE WHEN " + IncomeOnFormSql(f, year) + " THEN 1 ELSE 0 END AS \"" + years::FormName(f) + "\"";
    db::Query q(db);
    q.setSql(select +
             "\nFROM Misc1099 m\nLEFT JOIN Vendor v ON v.Id = m.Id\n"
             "WHERE money_round(ifnull(m." +
             withheldColumn(years::Payment::FederalIncomeTaxWithheld) + ", 0), 2) <> 0 OR money_round(ifnull(m." +
             withheldColumn(years::Payment::StateTaxWithheld) + ", 0), 2) <> 0\nORDER BY m.Id, m.rowid");
    q.open();
    std::vector<UnplacedWithholding> out;
    for (const db::Row& row : q.rows()) {
        UnplacedWithholding u;
        u.rowId = row["RowId"].asInt();
        for (Form1099 f : kForms)
            if (row[years::FormName(f)].asInt() != 0) u.forms.push_back(f);
        if (u.forms.size() < 2) continue;
        const std::string placed = row["WithheldOn"].asString();
        bool known = false;
        for (Form1099 f : u.forms)
            if (placed == years::FormName(f)) known = true;
        if (known) continue;
        std::string name = Trim(row["Name"].asString());
        if (name.empty()) name = Trim(Trim(row["FirstName"].asString()) + " " + Trim(row["LastName"].asString()));
        if (name.empty()) name = Trim(row["SummaryName"].asString());
        u.who =
            "payee \"" + name + "\"" + (row["Id"].isNull() ? std::string() : " (vendor " + row["Id"].asString() + ")");
        if (!row["Federal"].isNull()) u.federal = row["Federal"].asCurrency();
        if (!row["State"].isNull()) u.state = row["State"].asCurrency();
        out.push_back(std::move(u));
    }
    return out;
}

void PlaceWithholding(db::Database& db, long long rowId, Form1099 form) {
    db::execSql(db, "UPDATE Misc1099 SET WithheldOn = ? WHERE rowid = ?",
                {std::string(years::FormName(form)), static_cast<std::int64_t>(rowId)});
}

std::string UnderThresholdSql(Form1099 form, int year) {
    const auto threshold = years::FilingThresholdOf(form, year);
    if (!threshold) return "0";
    std::string income;
    for (const years::FormBox& b : years::BoxesOf(form, year)) {
        const years::PaymentInfo& info = years::InfoOf(b.payment);
        if (!info.withheld) income += std::string(income.empty() ? "" : " + ") + "ifnull(m." + info.column + ", 0)";
    }
    if (income.empty()) return "0";
    const std::string withheld = "(ifnull(m." + withheldColumn(years::Payment::FederalIncomeTaxWithheld) +
                                 ", 0) <> 0 OR ifnull(m." + withheldColumn(years::Payment::StateTaxWithheld) +
                                 ", 0) <> 0)";
    return "(money_round(" + income + ", 2) < money('" + threshold->toString(2) + "') AND NOT (" +
           WithholdingOnFormSql(form, year) + " AND " + withheld + ")" +
           (form == Form1099::Int ? std::string() : " AND ifnull(m.DirectSales, 0) = 0") + ")";
}

std::vector<std::string> PayeesUnderThreshold(db::Database& db, Form1099 form, int year, const std::string& state) {
    std::string income;
    for (const years::FormBox& b : years::BoxesOf(form, year)) {
        const years::PaymentInfo& info = years::InfoOf(b.payment);
        if (!info.withheld) income += std::string(income.empty() ? "" : " + ") + "ifnull(m." + info.column + ", 0)";
    }
    if (income.empty() || !years::FilingThresholdOf(form, year)) return {};
    db::Query q(db);
    q.setSql("SELECT v.Id, v.Name, v.FirstName, v.LastName, money_text(money_round(" + income +
             ", 2), 2) AS Income\nFROM Misc1099 m\nJOIN Vendor v ON v.Id = m.Id\nWHERE " + IncomeOnFormSql(form, year) +
             " AND " + UnderThresholdSql(form, year) + (state.empty() ? std::string() : " AND v.State = ?") +
             "\nORDER BY v.Id, m.rowid");
    if (!state.empty()) q.bind(state);
    q.open();
    std::vector<std::string> out;
    for (const db::Row& row : q.rows()) {
        std::string name = Trim(row["Name"].asString());
        if (name.empty()) name = Trim(Trim(row["FirstName"].asString()) + " " + Trim(row["LastName"].asString()));
        out.push_back("payee \"" + name + "\" (vendor " + row["Id"].asString() + ") " +
                      GroupedAmount(Currency::parse(row["Income"].asString()).value_or(Currency())));
    }
    return out;
}

bool AskFilingUnderThreshold(ReportSession& b, const std::vector<std::string>& payees, Form1099 form, int year) {
    if (payees.empty()) return true;
    const std::size_t n = payees.size();
    std::string list;
    for (std::size_t i = 0; i < n && i < 20; ++i) list += "\n  " + payees[i];
    if (n > 20) list += "\n  and " + std::to_string(n - 20) + " more";
    const auto threshold = years::FilingThresholdOf(form, year);
    return b.ui.ask(GroupedCount(static_cast<long long>(n)) + (n == 1 ? " payee was" : " payees were") +
                        " paid less than " + GroupedAmount(threshold.value_or(Currency())) + " on the " +
                        formLabel(form) + " in " + std::to_string(year) +
                        ", the year's threshold, with no tax withheld:" + list +
                        "\n\nA return is not required below the threshold, but may be filed. File " +
                        (n == 1 ? "this return" : "these returns") + " too? Yes files " + (n == 1 ? "it" : "them") +
                        "; No leaves " + (n == 1 ? "it" : "them") + " out of the files.",
                    DefaultAnswer::Yes);
}

void AskWithholdingPlaces(ReportSession& b) {
    const auto year = years::YearOf(b.GetParamValue("Tax Year"));
    if (!year) return;
    for (const UnplacedWithholding& u : FindUnplacedWithholding(b.dbMain, *year)) {
        std::string forms, amounts;
        for (std::size_t i = 0; i < u.forms.size(); ++i)
            forms += (i == 0 ? "" : i + 1 == u.forms.size() ? " and " : ", ") + formLabel(u.forms[i]);
        if (!u.federal.isZero()) amounts = "federal income tax withheld of " + GroupedAmount(u.federal);
        if (!u.state.isZero())
            amounts +=
                (amounts.empty() ? "" : " and ") + std::string("state tax withheld of ") + GroupedAmount(u.state);
        // One question a form, the last form taking what the others did not.
        Form1099 chosen = u.forms.back();
        for (std::size_t i = 0; i + 1 < u.forms.size(); ++i) {
            const std::string rest = i + 2 == u.forms.size() ? formLabel(u.forms.back()) : "another of the forms";
            const std::string text = "The 1099 Summary gives " + u.who + " payments on the " + forms + " and one " +
                                     amounts +
                                     ", and a tax withheld is reported once, on the form it was withheld "
                                     "from.\n\nWas it withheld from the " +
                                     formLabel(u.forms[i]) + " payments? Yes reports it on the " +
                                     formLabel(u.forms[i]) + ", No on the " + rest + ".";
            if (b.ui.ask(text, DefaultAnswer::Yes)) {
                chosen = u.forms[i];
                break;
            }
        }
        PlaceWithholding(b.dbMain, u.rowId, chosen);
    }
}

}  // namespace taxloom
