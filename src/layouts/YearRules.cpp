#include "layouts/YearRules.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "layouts/YearData.h"
#include "layouts/TextLines.h"

namespace taxloom::years {

namespace {

[[noreturn]] void badData(std::string_view file, int line, const std::string& what) {
    throw YearRulesError("year rules " + std::string(file) + " line " + std::to_string(line) + ": " + what);
}

// The records of one comma-separated data file: fields may be quoted (a
// title holds commas), a doubled quote inside stands for one.
struct CsvFile {
    std::string_view name;
    std::vector<std::string> header;
    std::vector<std::pair<int, std::vector<std::string>>> rows;  // line, fields
};

std::vector<std::string> splitLine(std::string_view line, std::string_view file, int lineNo) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"' && fields.back().empty()) {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted) badData(file, lineNo, "a quote is not closed");
    return fields;
}

const CsvFile& dataFile(std::string_view name) {
    static const std::map<std::string, CsvFile, std::less<>> files = [] {
        std::map<std::string, CsvFile, std::less<>> out;
        for (std::size_t k = 0; k < year_data::kFileCount; ++k) {
            CsvFile f;
            f.name = year_data::kFiles[k].name;
            std::string_view text = year_data::kFiles[k].text;
            int lineNo = 0;
            std::string_view line;
            while (TakeLine(text, line)) {
                ++lineNo;
                if (line.empty()) continue;
                auto fields = splitLine(line, f.name, lineNo);
                if (f.header.empty()) {
                    f.header = std::move(fields);
                    continue;
                }
                if (fields.size() != f.header.size())
                    badData(f.name, lineNo,
                            "expected " + std::to_string(f.header.size()) + " fields, found " +
                                std::to_string(fields.size()));
                f.rows.emplace_back(lineNo, std::move(fields));
            }
            out.emplace(std::string(f.name), std::move(f));
        }
        return out;
    }();
    auto it = files.find(name);
    if (it == files.end()) throw YearRulesError("year rules: the data file " + std::string(name) + " is missing");
    return it->second;
}

// The field of a row by its header name.
class Fields {
public:
    Fields(const CsvFile& f, int line, const std::vector<std::string>& row) : f_(f), line_(line), row_(row) {}
    const std::string& text(std::string_view column) const {
        for (std::size_t i = 0; i < f_.header.size(); ++i)
            if (f_.header[i] == column) return row_[i];
        badData(f_.name, line_, "no column " + std::string(column));
    }
    int year(std::string_view column) const {
        auto y = YearOf(text(column));
        if (!y) badData(f_.name, line_, "\"" + text(column) + "\" is not a year");
        return *y;
    }
    std::optional<Currency> amount(std::string_view column) const {
        const std::string& t = text(column);
        if (t.empty()) return std::nullopt;
        auto c = Currency::parse(t);
        if (!c || *c <= Currency{}) badData(f_.name, line_, "\"" + t + "\" is not an amount");
        return c;
    }
    std::string source() const {
        const std::string& id = text("Source");
        if (id.empty() || !FindSource(id)) badData(f_.name, line_, "the source \"" + id + "\" is not in sources.csv");
        return id;
    }

private:
    const CsvFile& f_;
    int line_;
    const std::vector<std::string>& row_;
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool has(const std::string& text, const char* words) { return text.find(words) != std::string::npos; }

}  // namespace

const std::vector<PaymentInfo>& Payments() {
    static const std::vector<PaymentInfo> list = {
        {Payment::Rents, "Rents", "Rents", "Box1", false},
        {Payment::Royalties, "Royalties", "Royalties", "Box2", false},
        {Payment::OtherIncome, "OtherIncome", "Other income", "Box3", false},
        {Payment::FederalIncomeTaxWithheld, "FederalIncomeTaxWithheld", "Federal income tax withheld", "Box4", true},
        {Payment::FishingBoatProceeds, "FishingBoatProceeds", "Fishing boat proceeds", "Box5", false},
        {Payment::MedicalHealthCare, "MedicalHealthCare", "Medical and health care payments", "Box6", false},
        {Payment::NonemployeeCompensation, "NonemployeeCompensation", "Nonemployee compensation", "Box7", false},
        {Payment::SubstitutePayments, "SubstitutePayments", "Substitute payments in lieu of dividends or interest",
         "Box8", false},
        {Payment::CropInsurance, "CropInsurance", "Crop insurance proceeds", "Box9", false},
        {Payment::AttorneyGrossProceeds, "AttorneyGrossProceeds", "Gross proceeds paid to an attorney", "Box10", false},
        {Payment::FishPurchasedForResale, "FishPurchasedForResale", "Fish purchased for resale", "Box11", false},
        {Payment::Section409ADeferrals, "Section409ADeferrals", "Section 409A deferrals", "Box12", false},
        {Payment::ExcessGoldenParachute, "ExcessGoldenParachute", "Excess golden parachute payments", "Box13", false},
        {Payment::NonqualifiedDeferredCompensation, "NonqualifiedDeferredCompensation",
         "Nonqualified deferred compensation", "Box14", false},
        {Payment::StateTaxWithheld, "StateTaxWithheld", "State tax withheld", "Box15", true},
        {Payment::Interest, "Interest", "Interest income", "Interest", false},
    };
    return list;
}

const PaymentInfo& InfoOf(Payment p) {
    for (const auto& i : Payments())
        if (i.payment == p) return i;
    throw YearRulesError("year rules: unknown payment");
}

const char* FormName(Form1099 f) {
    switch (f) {
        case Form1099::Misc:
            return "MISC";
        case Form1099::Nec:
            return "NEC";
        case Form1099::Int:
            return "INT";
    }
    return "";
}

const std::vector<Source>& Sources() {
    static const std::vector<Source> list = [] {
        std::vector<Source> out;
        const CsvFile& f = dataFile("sources.csv");
        for (const auto& [line, row] : f.rows) {
            if (row[0].empty() || row[1].empty() || row[2].empty() || row[3].empty())
                badData(f.name, line, "a source needs its id, publisher, title and date");
            out.push_back({row[0], row[1], row[2], row[3], row[4]});
        }
        return out;
    }();
    return list;
}

const Source* FindSource(const std::string& id) {
    for (const auto& s : Sources())
        if (s.id == id) return &s;
    return nullptr;
}

const std::vector<SocialSecurityYear>& SocialSecurityYears() {
    static const std::vector<SocialSecurityYear> list = [] {
        std::vector<SocialSecurityYear> out;
        const CsvFile& f = dataFile("socialsecurity.csv");
        for (const auto& [line, row] : f.rows) {
            Fields r(f, line, row);
            SocialSecurityYear y;
            y.year = r.year("Year");
            auto base = r.amount("WageBase");
            if (!base) badData(f.name, line, "a year without its wage base");
            y.wageBase = *base;
            y.socialSecurityRate = r.text("SocialSecurityRate");
            y.medicareRate = r.text("MedicareRate");
            y.additionalMedicareRate = r.text("AdditionalMedicareRate");
            y.additionalMedicareThreshold = r.amount("AdditionalMedicareThreshold");
            y.source = r.source();
            y.note = r.text("Note");
            if (!out.empty() && y.year != out.back().year + 1) badData(f.name, line, "the years do not follow");
            out.push_back(std::move(y));
        }
        return out;
    }();
    return list;
}

const std::vector<UIWageBaseRow>& UIWageBases() {
    static const std::vector<UIWageBaseRow> list = [] {
        std::vector<UIWageBaseRow> out;
        const CsvFile& f = dataFile("uiwagebase.csv");
        for (const auto& [line, row] : f.rows) {
            Fields r(f, line, row);
            UIWageBaseRow u;
            u.year = r.year("Year");
            u.state = r.text("State");
            u.wageBase = r.amount("WageBase");
            u.source = r.source();
            u.note = r.text("Note");
            if (!u.wageBase && u.note.empty()) badData(f.name, line, "a base left empty must say why");
            out.push_back(std::move(u));
        }
        return out;
    }();
    return list;
}

namespace {

struct FormRow {
    int first = 0, last = 0;
    FormBox box;
    bool known = false;  // false: the year's forms were not found
};

std::optional<Form1099> formOf(const std::string& name) {
    if (name == "MISC") return Form1099::Misc;
    if (name == "NEC") return Form1099::Nec;
    if (name == "INT") return Form1099::Int;
    return std::nullopt;
}

const std::vector<FormRow>& formRows() {
    static const std::vector<FormRow> list = [] {
        std::vector<FormRow> out;
        const CsvFile& f = dataFile("forms1099.csv");
        for (const auto& [line, row] : f.rows) {
            Fields r(f, line, row);
            FormRow fr;
            fr.first = r.year("FirstYear");
            fr.last = r.year("LastYear");
            if (fr.last < fr.first) badData(f.name, line, "the years run backwards");
            const std::string& key = r.text("Payment");
            auto p =
                std::find_if(Payments().begin(), Payments().end(), [&](const PaymentInfo& i) { return key == i.key; });
            if (p == Payments().end()) badData(f.name, line, "unknown payment \"" + key + "\"");
            fr.box.payment = p->payment;
            fr.box.box = r.text("Box");
            fr.box.amountCode = r.text("AmountCode");
            fr.box.source = r.source();
            fr.box.note = r.text("Note");
            const std::string& form = r.text("Form");
            if (form.empty()) {
                if (!fr.box.box.empty() || !fr.box.amountCode.empty() || fr.box.note.empty())
                    badData(f.name, line, "a row without a form has no box or code and says why");
            } else {
                auto k = formOf(form);
                if (!k || fr.box.box.empty()) badData(f.name, line, "a form row needs a known form and its box");
                fr.box.form = *k;
                fr.known = true;
            }
            if (fr.box.amountCode.size() > 1) badData(f.name, line, "an amount code is one character");
            out.push_back(std::move(fr));
        }
        return out;
    }();
    return list;
}

}  // namespace

const SocialSecurityYear* SocialSecurityOf(int year) {
    for (const auto& y : SocialSecurityYears())
        if (y.year == year) return &y;
    return nullptr;
}

const UIWageBaseRow* UIWageBaseOf(const std::string& state, int year) {
    for (const auto& u : UIWageBases())
        if (u.year == year && u.state == state) return &u;
    return nullptr;
}

std::vector<FormBox> BoxesOf(Form1099 form, int year) {
    std::vector<FormBox> out;
    for (const auto& p : Payments())
        for (const auto& r : formRows())
            if (r.known && r.box.form == form && r.box.payment == p.payment && r.first <= year && year <= r.last)
                out.push_back(r.box);
    return out;
}

std::vector<FormBox> BoxesOfPayment(Payment p, int year) {
    std::vector<FormBox> out;
    for (const auto& r : formRows())
        if (r.known && r.box.payment == p && r.first <= year && year <= r.last) out.push_back(r.box);
    return out;
}

std::pair<int, int> W2Years() {
    const auto& y = SocialSecurityYears();
    if (y.empty()) throw YearRulesError("year rules: no Social Security year");
    return {y.front().year, y.back().year};
}

namespace {

const std::vector<std::pair<std::pair<int, int>, IrisElement>>& irisRows() {
    static const std::vector<std::pair<std::pair<int, int>, IrisElement>> list = [] {
        std::vector<std::pair<std::pair<int, int>, IrisElement>> out;
        const CsvFile& f = dataFile("iris1099.csv");
        for (const auto& [line, row] : f.rows) {
            Fields r(f, line, row);
            const int first = r.year("FirstYear"), last = r.year("LastYear");
            if (last < first) badData(f.name, line, "the years run backwards");
            IrisElement e;
            auto form = formOf(r.text("Form"));
            if (!form) badData(f.name, line, "unknown form \"" + r.text("Form") + "\"");
            e.form = *form;
            const std::string& key = r.text("Payment");
            if (key == "DirectSales") {
                e.directSales = true;
            } else {
                auto p = std::find_if(Payments().begin(), Payments().end(),
                                      [&](const PaymentInfo& i) { return key == i.key; });
                if (p == Payments().end()) badData(f.name, line, "unknown payment \"" + key + "\"");
                e.payment = p->payment;
            }
            e.element = r.text("Element");
            if (e.element.empty()) badData(f.name, line, "an IRIS row names its element");
            // A lambda may not name a structured binding under every
            // compiler this builds with: the line goes in by copy.
            auto position = [&, at = line](std::string_view column) {
                const std::string& t = r.text(column);
                if (t.empty()) return 0;
                if (t.find_first_not_of("0123456789") != std::string::npos || t.size() > 2)
                    badData(f.name, at, "\"" + t + "\" is not a position");
                return std::stoi(t);
            };
            e.detail = position("Detail");
            e.totals = position("Totals");
            // The state group holds the state's tax; every other element is
            // a return's own, in its place.
            const bool state = !e.directSales && e.payment == Payment::StateTaxWithheld;
            if (state != (e.detail == 0)) badData(f.name, line, "only the state tax stands outside the amounts");
            if (e.directSales && e.totals != 0) badData(f.name, line, "an indicator is not totalled");
            e.source = r.source();
            e.note = r.text("Note");
            out.push_back({{first, last}, std::move(e)});
        }
        return out;
    }();
    return list;
}

}  // namespace

std::vector<IrisElement> IrisElementsOf(Form1099 form, int year) {
    std::vector<IrisElement> out;
    for (const auto& [years, e] : irisRows())
        if (e.form == form && years.first <= year && year <= years.second) out.push_back(e);
    std::stable_sort(out.begin(), out.end(), [](const IrisElement& a, const IrisElement& b) {
        return (a.detail == 0 ? 1000 : a.detail) < (b.detail == 0 ? 1000 : b.detail);
    });
    return out;
}

std::optional<Currency> FilingThresholdOf(Form1099 form, int year) {
    struct Row {
        int first, last;
        Form1099 form;
        Currency threshold;
    };
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
        const CsvFile& f = dataFile("thresholds1099.csv");
        for (const auto& [line, row] : f.rows) {
            Fields r(f, line, row);
            Row x{r.year("FirstYear"), r.year("LastYear"), Form1099::Nec, Currency()};
            if (x.last < x.first) badData(f.name, line, "the years run backwards");
            auto k = formOf(r.text("Form"));
            if (!k) badData(f.name, line, "unknown form \"" + r.text("Form") + "\"");
            x.form = *k;
            auto t = r.amount("Threshold");
            if (!t) badData(f.name, line, "a threshold row names its amount");
            x.threshold = *t;
            r.source();
            out.push_back(x);
        }
        return out;
    }();
    for (const Row& r : rows)
        if (r.form == form && r.first <= year && year <= r.last) return r.threshold;
    return std::nullopt;
}

int FirstIrisYear() {
    int first = 0;
    for (const auto& [years, e] : irisRows())
        if (first == 0 || years.first < first) first = years.first;
    // Without IRIS rows every year is FIRE's.
    return first == 0 ? 9999 : first;
}

bool FormBoxesKnown(Form1099 form, int year) { return !BoxesOf(form, year).empty(); }

std::vector<OtherBox> OtherBoxesOf(Form1099 form, int year) {
    static const std::vector<std::pair<std::pair<int, int>, OtherBox>> rows = [] {
        std::vector<std::pair<std::pair<int, int>, OtherBox>> out;
        const CsvFile& f = dataFile("forms1099boxes.csv");
        for (const auto& [line, row] : f.rows) {
            Fields r(f, line, row);
            const int first = r.year("FirstYear"), last = r.year("LastYear");
            if (last < first) badData(f.name, line, "the years run backwards");
            auto k = formOf(r.text("Form"));
            if (!k) badData(f.name, line, "unknown form \"" + r.text("Form") + "\"");
            OtherBox b{*k, r.text("Box"), r.text("Title"), r.source(), r.text("Note")};
            if (b.box.empty() || b.title.empty()) badData(f.name, line, "a box needs its number and title");
            // A box the year's form already gives a payment is no other box.
            for (const FormBox& known : BoxesOf(*k, first))
                if (known.box == b.box) badData(f.name, line, "box " + b.box + " holds a payment");
            out.push_back({{first, last}, std::move(b)});
        }
        return out;
    }();
    std::vector<OtherBox> out;
    for (const auto& [years, b] : rows)
        if (b.form == form && years.first <= year && year <= years.second) out.push_back(b);
    return out;
}

std::pair<int, int> Form1099Years() {
    int first = 0;
    for (const auto& r : formRows())
        if (r.known && (first == 0 || r.first < first)) first = r.first;
    if (first == 0) throw YearRulesError("year rules: no 1099 year");
    // A year is covered while every form of it can be filed: by its FIRE
    // boxes before IRIS, by its boxes or its IRIS elements after.
    auto covered = [](int year) {
        for (Form1099 f : {Form1099::Misc, Form1099::Nec, Form1099::Int}) {
            if (year >= FirstIrisYear() ? IrisElementsOf(f, year).empty() : !FormBoxesKnown(f, year)) return false;
        }
        return true;
    };
    int last = first;
    while (covered(last + 1)) ++last;
    return {first, last};
}

std::string YearsText(std::pair<int, int> years) {
    if (years.first == years.second) return std::to_string(years.first);
    return std::to_string(years.first) + " to " + std::to_string(years.second);
}

std::optional<Payment> PaymentOfHeading(const std::string& heading) {
    const std::string h = lower(heading);
    // The order matters where words meet: "Substitute payments in lieu of
    // dividends or interest" is no interest, "Fish purchased for resale" no
    // fishing boat proceeds, "Federal income tax withheld" no other income.
    if (has(h, "substitute payment")) return Payment::SubstitutePayments;
    if (has(h, "federal income tax withheld") || has(h, "federal tax withheld"))
        return Payment::FederalIncomeTaxWithheld;
    if (has(h, "state tax withheld") || has(h, "state income tax withheld")) return Payment::StateTaxWithheld;
    if (has(h, "nonemployee compensation") || has(h, "non-employee compensation")) {
        return Payment::NonemployeeCompensation;
    }
    if (has(h, "nonqualified deferred") || has(h, "non-qualified deferred"))
        return Payment::NonqualifiedDeferredCompensation;
    if (has(h, "golden parachute")) return Payment::ExcessGoldenParachute;
    if (has(h, "409a deferral")) return Payment::Section409ADeferrals;
    if (has(h, "attorney")) return Payment::AttorneyGrossProceeds;
    if (has(h, "crop insurance")) return Payment::CropInsurance;
    if (has(h, "fish purchased")) return Payment::FishPurchasedForResale;
    if (has(h, "fishing boat")) return Payment::FishingBoatProceeds;
    if (has(h, "medical") || has(h, "health care")) return Payment::MedicalHealthCare;
    if (has(h, "royalties")) return Payment::Royalties;
    if (has(h, "rents")) return Payment::Rents;
    if (has(h, "other income")) return Payment::OtherIncome;
    if (has(h, "interest")) return Payment::Interest;
    return std::nullopt;
}

std::string PaymentLabel(Payment p, int year) {
    std::string label = InfoOf(p).title;
    std::string boxes;
    for (const auto& b : BoxesOfPayment(p, year))
        boxes += (boxes.empty() ? "" : ", ") + std::string("1099-") + FormName(b.form) + " box " + b.box;
    return boxes.empty() ? label : label + " (" + boxes + ")";
}

std::optional<int> YearOf(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    if (e - b != 4) return std::nullopt;
    int y = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        y = y * 10 + (text[i] - '0');
    }
    return y;
}

}  // namespace taxloom::years
