#include "synth/SyntheticEmployer.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "layouts/YearRules.h"

namespace taxloom::qbfc::synth {

namespace {

// A small deterministic generator, so that the same seed gives the same
// files with any standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[next() % v.size()];
    }

private:
    std::uint64_t state_;
};

struct City {
    const char* city;
    const char* zip;
    const char* localItem;  // nullptr: no local tax
    const char* localRate;
};

struct StateInfo {
    const char* code;
    const char* suiRate;  // percent
    int wageBase;
    const char* swhRate;  // percent; nullptr: no state income tax
    std::vector<City> cities;
};

// Every jurisdiction with a quarterly report: the fifty states, the District
// of Columbia and Puerto Rico. Rates and wage bases are typical of a new
// employer; a null withholding rate is a state without a wage income tax.
// The local taxes are those the reports and W-2 files carry: New York City
// and Yonkers, Indiana's county tax (named by its county code), the
// Pennsylvania and Ohio city taxes, and the occupational and earnings taxes.
const std::vector<StateInfo>& stateTable() {
    static const std::vector<StateInfo> table = {
        {"NY",
         "3.425",
         11800,
         "4.5",
         {{"Brooklyn", "11217", "NY - City Resident", "3.876"},
          {"Albany", "12207", nullptr, nullptr},
          {"Yonkers", "10701", "NY - Yonkers City Resident", "1.2"},
          {"Rochester", "14604", nullptr, nullptr}}},
        {"AL",
         "2.7",
         8000,
         "3.8",
         {{"Birmingham", "35203", "Birmingham Occupational Tax", "1"},
          {"Huntsville", "35801", nullptr, nullptr},
          {"Mobile", "36602", nullptr, nullptr}}},
        {"KS",
         "2.7",
         14000,
         "4.2",
         {{"Wichita", "67202", nullptr, nullptr},
          {"Overland Park", "66210", nullptr, nullptr},
          {"Topeka", "66603", nullptr, nullptr}}},
        {"CA",
         "3.4",
         7000,
         "5.1",
         {{"Sacramento", "95814", nullptr, nullptr},
          {"San Diego", "92101", nullptr, nullptr},
          {"Fresno", "93721", nullptr, nullptr}}},
        {"IA",
         "1.0",
         32400,
         "4.4",
         {{"Des Moines", "50309", nullptr, nullptr}, {"Cedar Rapids", "52401", nullptr, nullptr}}},
        {"TX", "2.7", 9000, nullptr, {{"Austin", "78701", nullptr, nullptr}, {"Houston", "77002", nullptr, nullptr}}},
        {"SC",
         "0.55",
         14000,
         "4.0",
         {{"Columbia", "29201", nullptr, nullptr}, {"Greenville", "29601", nullptr, nullptr}}},
        {"MO",
         "2.376",
         11000,
         "4.0",
         {{"Kansas City", "64106", "Kansas City Earnings Tax", "1"}, {"St. Louis", "63101", nullptr, nullptr}}},
        {"MS", "1.0", 14000, "4.0", {{"Jackson", "39201", nullptr, nullptr}}},
        {"NH", "1.7", 14000, nullptr, {{"Manchester", "03101", nullptr, nullptr}}},
        {"MA", "2.42", 15000, "5.0", {{"Boston", "02108", nullptr, nullptr}}},
        {"CO", "1.7", 13600, "4.55", {{"Denver", "80202", nullptr, nullptr}}},
        {"OH", "2.7", 9000, "3.0", {{"Columbus", "43215", "Columbus City Tax", "2.5"}}},
        {"PA", "3.689", 10000, "3.07", {{"Philadelphia", "19107", "Philadelphia Wage Tax", "3.8712"}}},
        {"NJ", "2.68", 36200, "3.5", {{"Newark", "07102", nullptr, nullptr}}},
        {"GA", "2.64", 9500, "4.5", {{"Atlanta", "30303", nullptr, nullptr}}},
        {"IL", "3.175", 12960, "4.95", {{"Chicago", "60601", nullptr, nullptr}}},
        {"WA", "1.0", 56500, nullptr, {{"Seattle", "98101", nullptr, nullptr}}},
        {"FL", "2.7", 7000, nullptr, {{"Tampa", "33602", nullptr, nullptr}}},
        {"VA", "2.5", 8000, "4.5", {{"Richmond", "23219", nullptr, nullptr}}},
        {"OR", "2.4", 43800, "6.0", {{"Portland", "97204", nullptr, nullptr}}},
        {"KY", "2.7", 10800, "5.0", {{"Louisville", "40202", "Louisville Occupational Tax", "2.2"}}},
        {"MN", "1.0", 35000, "5.35", {{"Minneapolis", "55401", nullptr, nullptr}}},
        {"AK", "1.0", 43600, nullptr, {{"Anchorage", "99501", nullptr, nullptr}}},
        {"AR", "3.1", 10000, "4.4", {{"Little Rock", "72201", nullptr, nullptr}}},
        {"AZ", "2.0", 8000, "2.5", {{"Phoenix", "85004", nullptr, nullptr}}},
        {"CT", "3.0", 15000, "5.0", {{"Hartford", "06103", nullptr, nullptr}}},
        {"DC", "2.7", 9000, "6.0", {{"Washington", "20001", nullptr, nullptr}}},
        {"DE", "1.8", 16500, "4.8", {{"Wilmington", "19801", nullptr, nullptr}}},
        {"HI", "3.0", 51600, "6.4", {{"Honolulu", "96813", nullptr, nullptr}}},
        {"ID", "1.0", 46500, "5.8", {{"Boise", "83702", nullptr, nullptr}}},
        {"IN", "2.5", 9500, "3.15", {{"Gary", "46402", "45 - Lake County Tax", "1.5"}}},
        {"LA", "1.21", 7700, "3.5", {{"Baton Rouge", "70801", nullptr, nullptr}}},
        {"MD", "2.6", 8500, "4.75", {{"Baltimore", "21202", "MD - Baltimore City Tax", "3.2"}}},
        {"ME", "2.0", 12000, "5.8", {{"Portland", "04101", nullptr, nullptr}}},
        {"MI", "2.7", 9500, "4.25", {{"Detroit", "48226", "Detroit City Tax", "2.4"}}},
        {"MT", "1.0", 40500, "5.9", {{"Helena", "59601", nullptr, nullptr}}},
        {"NC", "1.0", 29600, "4.75", {{"Raleigh", "27601", nullptr, nullptr}}},
        {"ND", "1.0", 43800, "1.95", {{"Bismarck", "58501", nullptr, nullptr}}},
        {"NE", "1.25", 9000, "5.0", {{"Omaha", "68102", nullptr, nullptr}}},
        {"NM", "1.0", 30100, "4.9", {{"Albuquerque", "87102", nullptr, nullptr}}},
        {"NV", "2.95", 40100, nullptr, {{"Reno", "89501", nullptr, nullptr}}},
        {"OK", "1.5", 25700, "4.75", {{"Tulsa", "74103", nullptr, nullptr}}},
        {"RI", "1.2", 28200, "4.75", {{"Providence", "02903", nullptr, nullptr}}},
        {"SD", "1.2", 15000, nullptr, {{"Sioux Falls", "57104", nullptr, nullptr}}},
        {"TN", "2.7", 7000, nullptr, {{"Nashville", "37203", nullptr, nullptr}}},
        {"UT", "1.1", 44800, "4.85", {{"Salt Lake City", "84111", nullptr, nullptr}}},
        {"VT", "1.0", 14300, "3.35", {{"Burlington", "05401", nullptr, nullptr}}},
        {"WI", "3.05", 14000, "5.3", {{"Milwaukee", "53202", nullptr, nullptr}}},
        {"WV", "2.7", 9500, "5.12", {{"Charleston", "25301", nullptr, nullptr}}},
        {"WY", "1.0", 29100, nullptr, {{"Cheyenne", "82001", nullptr, nullptr}}},
        {"PR", "1.0", 7000, "7.0", {{"San Juan", "00901", nullptr, nullptr}}},
    };
    return table;
}

const std::vector<std::string> kFirstAccented = {"José",     "Zoë",    "Renée", "Björn", "Chloé",
                                                 "François", "Łukasz", "Søren", "Inés",  "Ñuño"};
const std::vector<std::string> kLastAccented = {"Nuñez-Peña", "Dvořák",    "Müller",   "Ødegård", "García-Márquez",
                                                "Šimek",      "D'Aubigné", "Großmann", "Lefèvre", "Østergaard"};
const std::vector<std::string> kStreetsAccented = {"Peña Street", "Avenida Ñandú", "Rue Émile Zola", "Dvořák Lane"};

const StateInfo& stateInfo(const std::string& code) {
    for (const auto& s : stateTable())
        if (code == s.code) return s;
    throw std::invalid_argument("no synthetic profile for the state \"" + code + "\"");
}

const std::vector<std::string> kFirst = {
    "Maria",  "James",  "Aisha",  "Robert", "Mei",   "David",   "Sofia", "Michael", "Priya",  "William",
    "Elena",  "Joseph", "Keisha", "Thomas", "Ana",   "Daniel",  "Grace", "Marcus",  "Hannah", "Luis",
    "Olivia", "Kevin",  "Fatima", "Brian",  "Chloe", "Andre",   "Nora",  "Samuel",  "Yuki",   "Patrick",
    "Leah",   "Victor", "Rosa",   "Ethan",  "Imani", "Gregory", "Lucia", "Owen",    "Tessa",  "Rafael"};
const std::vector<std::string> kLast = {
    "Lopez",  "Carter",   "Nguyen",    "O'Connor",   "Patel",    "Johnson",  "Rossi",   "Kim",    "Okafor",  "Schmidt",
    "Garcia", "Murphy",   "Chen",      "Washington", "Kowalski", "Silva",    "Brennan", "Haddad", "Fischer", "Reyes",
    "Tanaka", "Morrison", "Abernathy", "Dubois",     "Castillo", "Sullivan", "Park",    "Hughes", "Delgado", "Foster"};
const std::vector<std::string> kStreets = {"Maple Avenue", "Oak Street",      "Park Place",      "Cedar Lane",
                                           "Elm Street",   "Washington Blvd", "Riverside Drive", "Hillcrest Road",
                                           "Main Street",  "Lincoln Avenue",  "Sunset Court",    "Pine Street"};
const std::vector<std::string> kCompanyFirst = {"Harborview", "Cedar Ridge", "Northgate", "Silver Creek",
                                                "Lakeshore",  "Red Maple",   "Ironwood",  "Prairie Wind",
                                                "Blue Heron", "Granite Hill"};
const std::vector<std::string> kCompanySecond = {"Provisions", "Supply", "Logistics", "Foods",   "Hardware",
                                                 "Outfitters", "Bakery", "Printing",  "Nursery", "Builders"};
const std::vector<std::string> kEinPrefixes = {"11", "13", "20", "22", "26", "27", "30", "35", "41", "46",
                                               "47", "52", "56", "61", "64", "74", "81", "84", "86", "93"};
const std::vector<std::string> kClasses = {"Warehouse", "Sales", "Office", "Delivery"};
const std::vector<std::string> kTitles = {"Warehouse Associate", "Sales Representative", "Bookkeeper", "Driver",
                                          "Operations Manager",  "Customer Service"};

Currency percentOf(Currency base, const char* percent) {
    auto d = Decimal::parse(percent);
    Decimal rate{d->mantissa, d->scale + 2};
    return (base * rate).roundToCents();
}

// "11,800.00": amounts with thousands separators, as report exports show limits.
std::string grouped(Currency amount) {
    std::string s = amount.toString(2);
    std::size_t point = s.find('.');
    std::size_t start = s[0] == '-' ? 1 : 0;
    for (std::size_t i = point; i > start + 3; i -= 3) s.insert(i - 3, ",");
    return s;
}

Currency minC(Currency a, Currency b) { return a < b ? a : b; }

std::string dateUs(const QBDate& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.month, d.day, d.year);
    return buf;
}

int daysInMonth(int y, int m) {
    for (int d = 31; d >= 28; --d)
        if (QBDate{y, m, d}.valid()) return d;
    return 28;
}

// Days since 1970-01-01 and back, for stepping pay dates.
long toDays(const QBDate& d) {
    int y = d.year - (d.month <= 2);
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

QBDate fromDays(long z) {
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return QBDate{static_cast<int>(y + (m <= 2)), m, d};
}

}  // namespace

std::vector<std::string> AllJurisdictions() {
    std::vector<std::string> codes;
    for (const auto& s : stateTable()) codes.push_back(s.code);
    return codes;
}

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

struct Generator::StatePlan {
    std::string state;
    QBDate from;  // pays in this state from this date on
    std::string localItem;
    std::string localRate;
};

struct Generator::EmployeePlan {
    std::string name;
    bool hourly = true;
    Currency rate;    // hourly rate or annual salary
    Currency health;  // per check, pre-tax
    int retirementPercent = 0;
    int fitPercentTenths = 120;
    bool bonus = false;
    QBDate hired, released;  // released year 0: still employed
    std::vector<StatePlan> states;
};

Currency Generator::suiWageBase(const std::string& state) const {
    if (const years::UIWageBaseRow* row = years::UIWageBaseOf(state, options_.year); row && row->wageBase)
        return *row->wageBase;
    return Currency::fromUnits(stateInfo(state).wageBase);
}

Currency Generator::socialSecurityWageBase() const {
    if (const years::SocialSecurityYear* y = years::SocialSecurityOf(options_.year)) return y->wageBase;
    return Currency::fromUnits(142800);
}

Generator::Generator(Options options) : options_(std::move(options)) {
    if (options_.states.empty()) throw std::invalid_argument("at least one state is needed");
    if (options_.employees < 0 || options_.vendors < 0) throw std::invalid_argument("negative counts");
    for (const auto& s : options_.states) stateInfo(s);
    build();
}

std::vector<QBDate> Generator::payDates(int year) const {
    std::vector<QBDate> dates;
    switch (options_.frequency) {
        case PayFrequency::Weekly:
        case PayFrequency::Biweekly: {
            int step = options_.frequency == PayFrequency::Weekly ? 7 : 14;
            // Fridays on a fixed cycle that runs through the years (2021-01-08 is one).
            long anchor = toDays(QBDate{2021, 1, 8});
            long first = toDays(QBDate{year, 1, 1});
            long offset = ((first - anchor) % step + step) % step;
            long day = offset == 0 ? first : first + (step - offset);
            for (; fromDays(day).year == year; day += step) dates.push_back(fromDays(day));
            break;
        }
        case PayFrequency::Semimonthly:
            for (int m = 1; m <= 12; ++m) {
                dates.push_back(QBDate{year, m, 15});
                dates.push_back(QBDate{year, m, daysInMonth(year, m)});
            }
            break;
        case PayFrequency::Monthly:
            for (int m = 1; m <= 12; ++m) dates.push_back(QBDate{year, m, daysInMonth(year, m)});
            break;
    }
    return dates;
}

void Generator::build() {
    Random rnd(options_.seed);
    const int year = options_.year;
    const StateInfo& home = stateInfo(options_.states.front());

    host_.ProductName = "QuickBooks Desktop Enterprise Solutions 21.0";
    host_.MajorVersion = "31";
    host_.MinorVersion = "0";
    host_.Country = "US";
    for (int v = 1; v <= 15; ++v) host_.SupportedQBXMLVersion.push_back(std::to_string(v) + ".0");
    host_.IsAutomaticLogin = false;
    host_.QBFileMode = "SingleUser";

    company_.IsSampleCompany = false;
    // Another seed, another employer: its own name and federal id, drawn apart
    // from the employees so that the sample's stay as they are.
    company_.CompanyName = "Bluestone Provisions";
    company_.EIN = "27-4418093";
    if (options_.seed != Options{}.seed) {
        Random id(options_.seed * 2654435761ull + 97);
        // Two draws are never operands of one expression: the compilers
        // evaluate those in different orders, and the files must be the same
        // whichever builds them. The later part is drawn first, as the files
        // made so far have it.
        const std::string& second = id.pick(kCompanySecond);
        company_.CompanyName = id.pick(kCompanyFirst) + " " + second;
        // A prefix the IRS assigns, then seven digits.
        const int einDigits = id.between(1000000, 9999999);
        company_.EIN = id.pick(kEinPrefixes) + "-" + std::to_string(einDigits);
    }
    company_.LegalCompanyName = *company_.CompanyName + ", Inc.";
    IAddress office;
    office.Addr1 = options_.accents ? "418 Peña Street" : "418 Harbor Street";
    office.Addr2 = "Suite 200";
    office.City = home.cities.front().city;
    office.State = home.code;
    office.PostalCode = home.cities.front().zip;
    office.Country = "US";
    company_.Address = office;
    company_.LegalAddress = office;
    company_.Phone = "718-555-0142";
    company_.Email = "payroll@bluestone.example";
    company_.FirstMonthFiscalYear = "January";
    company_.FirstMonthIncomeTaxYear = "January";
    company_.CompanyType = "Wholesale Distribution";
    company_.TaxForm = "Form1120";

    // ---- Payroll items ----
    auto item = [&](std::string name, std::string type, std::string amount, std::string limit, std::string expense,
                    std::string liability, std::string state, std::string track, std::string account) {
        items_.push_back(PayrollItemDef{std::move(name), std::move(type), std::move(amount), std::move(limit),
                                        std::move(expense), std::move(liability), std::move(state), std::move(track),
                                        std::move(account)});
    };
    item("Salary", "Yearly Salary", "", "", "Payroll Expenses:Wages", "", "", "Compensation", "");
    item("Hourly Rate", "Hourly Wage", "", "", "Payroll Expenses:Wages", "", "", "Compensation", "");
    item("Overtime Rate", "Hourly Wage", "", "", "Payroll Expenses:Wages", "", "", "Compensation", "");
    item("Bonus", "Bonus", "", "", "Payroll Expenses:Wages", "", "", "Compensation", "");
    item("Health Insurance (pre-tax)", "Deduction", "", "", "", "Payroll Liabilities:Health Insurance", "",
         "Premium Only/125", "");
    item("401k Employee", "Deduction", "", "-19,500.00", "", "Payroll Liabilities:401k", "", "401(k)", "");
    item("Federal Withholding", "Federal Tax", "", "", "", "Payroll Liabilities:Federal Withholding", "(none)",
         "Federal", "");
    const std::string ssLimit = grouped(socialSecurityWageBase());
    item("Social Security Employee", "Federal Tax", "6.2%", ssLimit, "", "Payroll Liabilities:Social Security",
         "(none)", "SS Tax", "");
    item("Medicare Employee", "Federal Tax", "1.45%", "", "", "Payroll Liabilities:Medicare", "(none)", "Medicare", "");
    item("Social Security Company", "Federal Tax", "6.2%", ssLimit, "Payroll Expenses:Taxes",
         "Payroll Liabilities:Social Security", "(none)", "Comp SS Tax", "");
    item("Medicare Company", "Federal Tax", "1.45%", "", "Payroll Expenses:Taxes", "Payroll Liabilities:Medicare",
         "(none)", "Comp Medicare", "");
    item("Federal Unemployment", "Federal Tax", "0.6%", "7,000.00", "Payroll Expenses:Taxes",
         "Payroll Liabilities:FUTA", "(none)", "FUTA", "");
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> locals;
    for (const auto& code : options_.states) {
        const StateInfo& s = stateInfo(code);
        std::string account = std::to_string(rnd.between(1000000, 9999999));
        std::string swhAccount = std::to_string(rnd.between(10000000, 99999999));
        if (s.swhRate)
            item(code + " - Withholding", "State Withholding Tax", "", "", "",
                 "Payroll Liabilities:" + code + " Withholding", code, "SWH", swhAccount);
        item(code + " - Unemployment Company", "State Unemployment Tax", std::string(s.suiRate) + "%",
             grouped(suiWageBase(code)), "Payroll Expenses:Taxes", "Payroll Liabilities:" + code + " Unemployment",
             code, "SUI", account);
        if (code == "CA") {
            item("CA - Disability Employee", "State Disability Tax", "1.2%", "128,298.00", "",
                 "Payroll Liabilities:CA SDI", "CA", "SDI", account);
            item("CA - Employment Training Tax", "Other Tax", "0.1%", "7,000.00", "Payroll Expenses:Taxes",
                 "Payroll Liabilities:CA ETT", "CA", "Co. Paid Other Tax", account);
        }
        if (code == "NY") {
            item("NY - Disability Employee", "State Disability Tax", "0.5%", "", "", "Payroll Liabilities:NY SDI", "NY",
                 "SDI", "");
            item("NY - Re-employment Svc Fund", "Other Tax", "0.075%", grouped(suiWageBase("NY")),
                 "Payroll Expenses:Taxes", "Payroll Liabilities:NY Unemployment", "NY", "Co. Paid Other Tax", account);
        }
        if (options_.localTaxes)
            for (const auto& c : s.cities)
                if (c.localItem) {
                    item(c.localItem, "Other Tax", std::string(c.localRate) + "%", "", "",
                         "Payroll Liabilities:Local Taxes", code, "Local Income Tax",
                         std::to_string(rnd.between(100000, 999999)));
                    locals[code].emplace_back(c.localItem, c.localRate);
                }
    }

    // ---- Employees ----
    std::set<std::string> names, ssns;
    const int n = options_.employees;
    int leavers = n * options_.inactivePercent / 100;
    for (int i = 0; i < n; ++i) {
        auto plan = std::make_shared<EmployeePlan>();
        IEmployeeRet e;
        std::string first = rnd.pick(kFirst), last = rnd.pick(kLast);
        if (options_.accents && i % 2 == 0) {
            // Drawn only with accents, so that the plain employer stays the same.
            first = rnd.pick(kFirstAccented);
            last = rnd.pick(kLastAccented);
        }
        std::string middle = rnd.chance(40) ? std::string(1, static_cast<char>('A' + rnd.between(0, 25))) : "";
        std::string name = first + (middle.empty() ? "" : " " + middle + ".") + " " + last;
        for (int k = 2; names.count(name); ++k) name = first + " " + last + " " + std::to_string(k);
        names.insert(name);
        plan->name = name;
        e.ListID = "8000" + std::to_string(1000 + i) + "-1577836800";
        e.Name = name;
        e.FirstName = first;
        if (!middle.empty()) e.MiddleName = middle;
        e.LastName = last;
        e.JobTitle = rnd.pick(kTitles);

        // State: every state gets someone before the home state takes the rest.
        std::string state = i < static_cast<int>(options_.states.size()) ? options_.states[i]
                            : rnd.chance(45)                             ? options_.states.front()
                                                                         : rnd.pick(options_.states);
        const StateInfo& si = stateInfo(state);
        const City& city = si.cities[rnd.next() % si.cities.size()];
        IAddress a;
        // One draw a statement, the later part first (see the company's name).
        const std::string& street = rnd.pick(kStreets);
        a.Addr1 = std::to_string(rnd.between(10, 9899)) + " " + street;
        if (options_.accents && i % 3 == 0)
            a.Addr1 = std::to_string(10 + i) + " " + kStreetsAccented[i % kStreetsAccented.size()];
        if (rnd.chance(25)) {
            const char letter = static_cast<char>('A' + rnd.between(0, 5));
            a.Addr2 = "Apt " + std::to_string(rnd.between(1, 40)) + letter;
        }
        a.City = city.city;
        a.State = state;
        a.PostalCode = city.zip;
        e.EmployeeAddress = a;
        const int line = rnd.between(10, 99);
        e.Phone = std::to_string(rnd.between(201, 989)) + "-555-01" + std::to_string(line);
        std::string ssn;
        do {
            int area = rnd.between(100, 665);
            int group = rnd.between(1, 99);
            ssn = std::to_string(area) + "-" + (group < 10 ? "0" : "") + std::to_string(group) + "-" +
                  std::to_string(rnd.between(1000, 9999));
        } while (ssns.count(ssn));
        ssns.insert(ssn);
        e.SSN = ssn;
        e.EmployeeType = i == 0 ? "Officer" : "Regular";
        e.Gender = rnd.chance(50) ? "Female" : "Male";
        plan->hired = QBDate{year - rnd.between(0, 8), rnd.between(1, 12), rnd.between(1, 28)};
        if (plan->hired.year == year && plan->hired.month > 9) plan->hired.month = rnd.between(1, 9);
        e.HiredDate = plan->hired.toString();
        e.BirthDate = QBDate{year - rnd.between(20, 62), rnd.between(1, 12), rnd.between(1, 28)}.toString();
        bool active = true;
        if (i > 0 && i <= leavers) {  // the first employee is the officer and stays
            active = false;
            if (i % 2 == 1) {
                plan->released = QBDate{year, rnd.between(3, 10), rnd.between(1, 28)};
            } else {
                plan->released = QBDate{year - 1, 12, 31};
                if (plan->hired.year >= year) plan->hired.year = year - 2;
                e.HiredDate = plan->hired.toString();
            }
            e.ReleasedDate = plan->released.toString();
        }
        e.IsActive = active;
        IEmployeePayrollInfo info;
        info.PayPeriod = options_.frequency == PayFrequency::Weekly        ? "Weekly"
                         : options_.frequency == PayFrequency::Biweekly    ? "Biweekly"
                         : options_.frequency == PayFrequency::Semimonthly ? "Semimonthly"
                                                                           : "Monthly";
        if (rnd.chance(70)) {
            std::string cls = rnd.pick(kClasses);
            info.ClassRef = IQBBaseRef{"9000" + std::to_string(cls.size()) + "-1577836800", cls};
        }
        e.EmployeePayrollInfo = info;

        plan->hourly = i != 0 && rnd.chance(60);
        plan->rate = plan->hourly ? Currency::fromCents(rnd.between(300, 900) * 5)
                                  : Currency::fromUnits(rnd.between(38, 140) * 1000);
        if (rnd.chance(50)) plan->health = Currency::fromCents(rnd.between(40, 180) * 100 + 50);
        if (rnd.chance(40)) plan->retirementPercent = rnd.between(3, 8);
        plan->fitPercentTenths = rnd.between(70, 180);
        plan->bonus = rnd.chance(30);
        StatePlan sp{state, QBDate{1, 1, 1}, "", ""};
        if (options_.localTaxes && city.localItem) {
            sp.localItem = city.localItem;
            sp.localRate = city.localRate;
        }
        plan->states.push_back(sp);
        // One employee moves from the home state to the second state in July.
        if (options_.states.size() > 1 && i == static_cast<int>(options_.states.size()) && active) {
            const StateInfo& to = stateInfo(options_.states[1]);
            StatePlan moved{to.code, QBDate{year, 7, 1}, "", ""};
            plan->states.front() = StatePlan{options_.states.front(), QBDate{1, 1, 1}, "", ""};
            plan->states.push_back(moved);
            IAddress b = a;
            b.City = to.cities.back().city;
            b.State = to.code;
            b.PostalCode = to.cities.back().zip;
            e.EmployeeAddress = b;
        }
        employees_.push_back(std::move(e));
        plans_.push_back(plan);
    }
    // Lists come back sorted by name, as QuickBooks sorts them.
    std::vector<std::size_t> order(employees_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return *employees_[x].Name < *employees_[y].Name; });
    std::vector<IEmployeeRet> sortedE;
    std::vector<std::shared_ptr<EmployeePlan>> sortedP;
    for (auto i : order) {
        sortedE.push_back(employees_[i]);
        sortedP.push_back(plans_[i]);
    }
    employees_ = std::move(sortedE);
    plans_ = std::move(sortedP);

    // ---- Vendors ----
    struct VendorTemplate {
        const char* company;  // nullptr: an individual
        const char* first;
        const char* last;
        bool eligible;
    };
    static const std::vector<VendorTemplate> templates = {
        {"Rivera Landscaping LLC", nullptr, nullptr, true},
        {nullptr, "Dana", "Whitfield", true},
        {"Metro Power & Light", nullptr, nullptr, false},
        {"Keller & Brandt, Attorneys at Law", nullptr, nullptr, true},
        {"O'Malley Plumbing", nullptr, nullptr, true},
        {"Northeast Food Distributors Inc.", nullptr, nullptr, false},
        {nullptr, "Marcus", "Oyelaran", true},
        {"Harborview Properties", nullptr, nullptr, true},
        {"Office Supply Depot", nullptr, nullptr, false},
        {"Summit IT Consulting", nullptr, nullptr, true},
    };
    static const std::vector<VendorTemplate> accented = {
        {"Peña Landscaping LLC", nullptr, nullptr, true}, {nullptr, "Zoë", "Dvořák", true},
        {"Metro Power & Light", nullptr, nullptr, false}, {"Müller & Brandt, Attorneys at Law", nullptr, nullptr, true},
        {"O'Malley Plumbing", nullptr, nullptr, true},    {"Northeast Food Distributors Inc.", nullptr, nullptr, false},
        {nullptr, "Łukasz", "Nuñez-Peña", true},          {"Château Harborview Properties", nullptr, nullptr, true},
        {"Office Supply Depot", nullptr, nullptr, false}, {"Søren IT Consulting", nullptr, nullptr, true},
    };
    const auto& kinds = options_.accents ? accented : templates;
    for (int i = 0; i < options_.vendors; ++i) {
        const auto& t = kinds[static_cast<std::size_t>(i) % kinds.size()];
        int round = i / static_cast<int>(kinds.size());
        IVendorRet v;
        v.ListID = "7000" + std::to_string(1000 + i) + "-1577836800";
        std::string suffix = round ? " " + std::to_string(round + 1) : "";
        if (t.company) {
            v.Name = std::string(t.company) + suffix;
            v.CompanyName = std::string(t.company) + suffix;
        } else {
            v.Name = std::string(t.first) + " " + t.last + suffix;
            v.FirstName = t.first;
            v.LastName = std::string(t.last) + suffix;
            v.Contact = std::string(t.first) + " " + t.last;
        }
        v.IsActive = !(t.eligible && i % 7 == 6);  // an eligible vendor no longer in use
        const StateInfo& s = stateInfo(options_.states[static_cast<std::size_t>(i) % options_.states.size()]);
        IAddress a;
        a.Addr1 = v.Name;
        // One draw a statement, the later part first (see the company's name).
        const std::string& street = rnd.pick(kStreets);
        a.Addr2 = std::to_string(rnd.between(10, 9899)) + " " + street;
        if (i % 4 == 1) a.Addr3 = "Suite " + std::to_string(rnd.between(100, 900));
        a.City = s.cities.front().city;
        a.State = s.code;
        a.PostalCode = s.cities.front().zip;
        v.VendorAddress = a;
        const int line = rnd.between(10, 99);
        v.Phone = std::to_string(rnd.between(201, 989)) + "-555-01" + std::to_string(line);
        v.AccountNumber = "BP-" + std::to_string(rnd.between(1000, 9999));
        if (t.eligible) {
            if (t.company) {
                const int serial = rnd.between(1000000, 9999999);
                v.VendorTaxIdent = std::to_string(rnd.between(10, 98)) + "-" + std::to_string(serial);
            } else {
                const int serial = rnd.between(1000, 9999);
                const int group = rnd.between(10, 99);
                v.VendorTaxIdent =
                    std::to_string(rnd.between(100, 665)) + "-" + std::to_string(group) + "-" + std::to_string(serial);
            }
        }
        v.IsVendorEligibleFor1099 = t.eligible;
        vendors_.push_back(std::move(v));
    }
    std::stable_sort(vendors_.begin(), vendors_.end(),
                     [](const IVendorRet& a, const IVendorRet& b) { return *a.Name < *b.Name; });
}

void Generator::employeeLines(std::size_t index, const std::vector<QBDate>& dates, const QBDate& from, const QBDate& to,
                              std::vector<std::vector<PayrollLine>>& byDate) const {
    const EmployeePlan& p = *plans_[index];
    Random rnd(options_.seed * 1000003ull + index * 7919ull + 17);
    const int periods = static_cast<int>(payDates(options_.year).size());
    Currency hoursPerPeriod = Currency::fromUnits(2080) / periods;
    hoursPerPeriod = hoursPerPeriod.roundToCents();
    int ytdYear = 0;
    Currency ytdSS, ytdFuta, ytd401k, ytdEtt, ytdSdi, ytdRsf;
    std::map<std::string, Currency> ytdSui;
    for (std::size_t d = 0; d < dates.size(); ++d) {
        const QBDate& date = dates[d];
        // Draw the same numbers whether or not the date is written, so that a
        // period gives the same lines as the whole year.
        int hoursDelta = rnd.between(-8, 4);
        int overtime = rnd.chance(20) ? rnd.between(1, 6) : 0;
        int bonusAmount = rnd.between(5, 30) * 100;
        if (date.year != ytdYear) {
            ytdYear = date.year;
            ytdSS = ytdFuta = ytd401k = ytdEtt = ytdSdi = ytdRsf = Currency();
            ytdSui.clear();
        }
        if (date < p.hired) continue;
        if (p.released.year && p.released < date) continue;
        const StatePlan* sp = &p.states.front();
        for (const auto& s : p.states)
            if (!(date < s.from)) sp = &s;
        std::vector<PayrollLine> lines;
        std::string num = std::to_string(1001 + d * plans_.size() + index);
        auto add = [&](const std::string& item, Currency amount, std::optional<Currency> wageBase = std::nullopt,
                       std::optional<Currency> hours = std::nullopt) {
            PayrollLine l;
            l.date = date;
            l.num = num;
            l.employee = p.name;
            l.item = item;
            l.amount = amount;
            l.wageBase = wageBase;
            l.hours = hours;
            lines.push_back(std::move(l));
        };
        Currency gross;
        if (p.hourly) {
            Currency hours = hoursPerPeriod + Currency::fromUnits(hoursDelta);
            Currency pay = (p.rate * hours).roundToCents();
            add("Hourly Rate", pay, std::nullopt, hours);
            gross += pay;
            if (overtime) {
                Currency ot = Currency::fromUnits(overtime);
                Currency otPay = (p.rate * Decimal{15, 1} * ot).roundToCents();
                add("Overtime Rate", otPay, std::nullopt, ot);
                gross += otPay;
            }
        } else {
            Currency pay = (p.rate / periods).roundToCents();
            add("Salary", pay, std::nullopt, hoursPerPeriod);
            gross += pay;
        }
        if (p.bonus && d + 1 < dates.size() && dates[d + 1].year != date.year) {
            add("Bonus", Currency::fromUnits(bonusAmount));
            gross += Currency::fromUnits(bonusAmount);
        }
        Currency health = p.health;
        if (!health.isZero()) add("Health Insurance (pre-tax)", -health);
        Currency k401;
        if (p.retirementPercent) {
            k401 = percentOf(gross, std::to_string(p.retirementPercent).c_str());
            Currency room = Currency::fromUnits(19500) - ytd401k;
            k401 = minC(k401, room);
            ytd401k += k401;
            if (!k401.isZero()) add("401k Employee", -k401);
        }
        Currency ficaWages = gross - health;
        Currency fedWages = ficaWages - k401;
        add("Federal Withholding", -(fedWages * Decimal{p.fitPercentTenths, 3}).roundToCents(), fedWages);
        Currency ssBase = minC(ficaWages, socialSecurityWageBase() - ytdSS);
        ytdSS += ssBase;
        add("Social Security Employee", -percentOf(ssBase, "6.2"), ssBase);
        add("Medicare Employee", -percentOf(ficaWages, "1.45"), ficaWages);
        add("Social Security Company", percentOf(ssBase, "6.2"), ssBase);
        add("Medicare Company", percentOf(ficaWages, "1.45"), ficaWages);
        Currency futaBase = minC(ficaWages, Currency::fromUnits(7000) - ytdFuta);
        ytdFuta += futaBase;
        if (!futaBase.isZero()) add("Federal Unemployment", percentOf(futaBase, "0.6"), futaBase);
        const StateInfo& si = stateInfo(sp->state);
        if (si.swhRate) add(sp->state + " - Withholding", -percentOf(fedWages, si.swhRate), fedWages);
        Currency& sui = ytdSui[sp->state];
        Currency suiBase = minC(ficaWages, suiWageBase(sp->state) - sui);
        sui += suiBase;
        add(sp->state + " - Unemployment Company", percentOf(suiBase, si.suiRate), suiBase);
        if (sp->state == "CA") {
            Currency sdiBase = minC(ficaWages, Currency::fromCents(12829800) - ytdSdi);
            ytdSdi += sdiBase;
            add("CA - Disability Employee", -percentOf(sdiBase, "1.2"), sdiBase);
            Currency ettBase = minC(ficaWages, Currency::fromUnits(7000) - ytdEtt);
            ytdEtt += ettBase;
            if (!ettBase.isZero()) add("CA - Employment Training Tax", percentOf(ettBase, "0.1"), ettBase);
        }
        if (sp->state == "NY") {
            Currency sdi = minC(percentOf(ficaWages, "0.5"), Currency::fromCents(periods == 52 ? 60 : 120));
            add("NY - Disability Employee", -sdi, ficaWages);
            Currency rsfBase = minC(ficaWages, suiWageBase("NY") - ytdRsf);
            ytdRsf += rsfBase;
            if (!rsfBase.isZero()) add("NY - Re-employment Svc Fund", percentOf(rsfBase, "0.075"), rsfBase);
        }
        if (!sp->localItem.empty()) add(sp->localItem, -percentOf(fedWages, sp->localRate.c_str()), fedWages);
        if (date < from || to < date) continue;
        for (auto& l : lines) byDate[d].push_back(std::move(l));
    }
}

void Generator::forEachLine(const QBDate& from, const QBDate& to,
                            const std::function<void(const PayrollLine&)>& f) const {
    for (int y = from.year; y <= to.year; ++y) {
        std::vector<QBDate> dates = payDates(y);
        // Pay-date numbering and year-to-date sums run over the whole year.
        std::vector<std::vector<PayrollLine>> byDate(dates.size());
        for (std::size_t e = 0; e < plans_.size(); ++e) {
            employeeLines(e, dates, from, to, byDate);
            // Flush the dates that every employee has passed: all of them,
            // once the last employee is done; keep memory to one year.
        }
        for (auto& lines : byDate)
            for (const auto& l : lines) f(l);
    }
}

std::size_t Generator::writeCompanyFile(std::ostream& out, CompanyFileWriter::Form form) const {
    CompanyFileWriter w(
        out, "C:\\Users\\Public\\Documents\\Intuit\\QuickBooks\\Company Files\\" + *company_.CompanyName + ".QBW",
        form);
    w.host(host_);
    w.company(company_);
    for (const auto& e : employees_) w.employee(e);
    for (const auto& v : vendors_) w.vendor(v);
    std::size_t count = 0;
    int y = options_.year;
    QBDate from{y, 1, 1}, to{y, 12, 31};
    if (options_.linesOutsideYear) {
        auto before = payDates(y - 1);
        auto after = payDates(y + 1);
        from = before.back();
        to = after.front();
    }
    forEachLine(from, to, [&](const PayrollLine& l) {
        w.line(l);
        ++count;
    });
    w.finish();
    return count;
}

void Generator::writeItemListing(std::ostream& out) const {
    out << "Payroll Item,Type,Amount,Limit,Expense Account,Liability Account,State,Tax Tracking,Account ID\r\n";
    for (const auto& i : items_)
        out << csvField(i.name) << ',' << csvField(i.type) << ',' << csvField(i.amount) << ',' << csvField(i.limit)
            << ',' << csvField(i.expenseAccount) << ',' << csvField(i.liabilityAccount) << ',' << csvField(i.state)
            << ',' << csvField(i.taxTracking) << ',' << csvField(i.accountId) << "\r\n";
}

std::vector<std::filesystem::path> Generator::writeLargeFiles(const std::filesystem::path& dir, bool hours) const {
    std::filesystem::create_directories(dir);
    std::vector<std::filesystem::path> files;
    std::map<std::string, std::size_t> itemOrder;
    for (const auto& i : items_) itemOrder.emplace(i.name, itemOrder.size());
    const int y = options_.year;
    for (int q = 1; q <= 4; ++q) {
        std::vector<PayrollLine> lines;
        forEachLine(QBDate{y, q * 3 - 2, 1}, QBDate{y, q * 3, daysInMonth(y, q * 3)},
                    [&](const PayrollLine& l) { lines.push_back(l); });
        std::stable_sort(lines.begin(), lines.end(), [&](const PayrollLine& a, const PayrollLine& b) {
            return itemOrder[a.item] < itemOrder[b.item];
        });
        auto path = dir / ("payroll_" + std::to_string(y) + "_q" + std::to_string(q) + ".csv");
        std::ofstream out(path, std::ios::binary);
        if (!out) throw std::runtime_error("cannot write " + path.string());
        out << (hours ? ",Type,Date,Name,Payroll Item,Num,Wage Base,Hours,Amount\r\n"
                      : ",Type,Date,Name,Payroll Item,Num,Wage Base,Amount\r\n");
        std::string blanks(hours ? 8 : 7, ',');  // to the last column
        Currency itemTotal, total;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& l = lines[i];
            if (i == 0 || lines[i - 1].item != l.item) {
                out << csvField(l.item) << blanks << "\r\n";
                itemTotal = Currency();
            }
            out << ',' << csvField(l.txnType) << ',' << dateUs(l.date) << ',' << csvField(l.employee) << ','
                << csvField(l.item) << ',' << l.num << ',' << (l.wageBase ? amountText(*l.wageBase) : "");
            if (hours) out << ',' << (l.hours ? amountText(*l.hours) : "");
            out << ',' << amountText(l.amount) << "\r\n";
            itemTotal += l.amount;
            total += l.amount;
            if (i + 1 == lines.size() || lines[i + 1].item != l.item)
                out << csvField("Total " + l.item) << blanks << amountText(itemTotal) << "\r\n";
        }
        out << "TOTAL" << blanks << amountText(total) << "\r\n";
        if (!out) throw std::runtime_error("cannot write " + path.string());
        files.push_back(path);
    }
    return files;
}

std::vector<std::pair<int, Currency>> Generator::vendorBoxes(std::size_t vendor) const {
    const IVendorRet& v = vendors_.at(vendor);
    if (!v.IsVendorEligibleFor1099.value_or(false)) return {};
    Random rnd(options_.seed * 31337ull + vendor);
    const std::string& name = *v.Name;
    int box = name.find("Attorneys") != std::string::npos ? 10 : name.find("Properties") != std::string::npos ? 1 : 7;
    std::vector<std::pair<int, Currency>> boxes;
    boxes.emplace_back(box, Currency::fromCents(rnd.between(60000, 4800000)));
    if (box == 7 && rnd.chance(20)) boxes.emplace_back(1, Currency::fromCents(rnd.between(60000, 900000)));
    std::sort(boxes.begin(), boxes.end());
    return boxes;
}

void Generator::write1099Summary(std::ostream& out) const {
    static const std::map<int, const char*> kBoxTitles = {{1, "Box 1: Rents"},
                                                          {7, "Box 7: Nonemployee Compensation"},
                                                          {10, "Box 10: Gross Proceeds paid to an Attorney"}};
    std::set<int> used;
    std::vector<std::vector<std::pair<int, Currency>>> all;
    for (std::size_t i = 0; i < vendors_.size(); ++i) {
        all.push_back(vendorBoxes(i));
        for (const auto& b : all.back()) used.insert(b.first);
    }
    out << "";
    for (int b : used) out << ',' << csvField(kBoxTitles.at(b));
    out << ",TOTAL\r\n";
    std::map<int, Currency> totals;
    Currency grand;
    for (std::size_t i = 0; i < vendors_.size(); ++i) {
        if (all[i].empty()) continue;
        out << csvField(*vendors_[i].Name);
        Currency rowTotal;
        for (int b : used) {
            out << ',';
            for (const auto& [box, amount] : all[i])
                if (box == b) {
                    out << amountText(amount);
                    rowTotal += amount;
                    totals[b] += amount;
                }
        }
        grand += rowTotal;
        out << ',' << amountText(rowTotal) << "\r\n";
    }
    out << "TOTAL";
    for (int b : used) out << ',' << amountText(totals[b]);
    out << ',' << amountText(grand) << "\r\n";
}

Summary Generator::writeAll(const std::filesystem::path& dir) const {
    std::filesystem::create_directories(dir);
    Summary s;
    auto open = [&](const std::filesystem::path& p) {
        std::ofstream out(p, std::ios::binary);
        if (!out) throw std::runtime_error("cannot write " + p.string());
        s.files.push_back(p);
        return out;
    };
    {
        auto out = open(dir / "company.qbxml");
        s.companyLines = writeCompanyFile(out);
        if (!out) throw std::runtime_error("cannot write company.qbxml");
    }
    {
        auto out = open(dir / "Payroll Item Listing.csv");
        writeItemListing(out);
    }
    for (const auto& p : writeLargeFiles(dir / "large", false)) s.files.push_back(p);
    for (const auto& p : writeLargeFiles(dir / "large-hours", true)) s.files.push_back(p);
    {
        auto out = open(dir / "1099 Summary.csv");
        write1099Summary(out);
    }
    s.employees = employees_.size();
    for (const auto& e : employees_)
        if (!e.IsActive.value_or(true)) ++s.inactiveEmployees;
    s.vendors = vendors_.size();
    for (const auto& v : vendors_)
        if (v.IsVendorEligibleFor1099.value_or(false)) ++s.eligibleVendors;
    s.payDates = payDates(options_.year).size();
    forEachLine(QBDate{options_.year, 1, 1}, QBDate{options_.year, 12, 31}, [&](const PayrollLine&) { ++s.yearLines; });
    return s;
}

}  // namespace taxloom::qbfc::synth
