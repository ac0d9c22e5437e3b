#include "editing/gui/W2CodesPage.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "reports/w2/W2ItemCodes.h"

namespace taxloom {

namespace {

QTableWidgetItem* fixedCell(const std::string& text) {
    auto* it = new QTableWidgetItem(QString::fromStdString(text));
    it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    return it;
}

}  // namespace

W2CodesPage::W2CodesPage(Board& board, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<W2CodesEditor>(board)) {
    auto* v = new QVBoxLayout(this);
    auto* note = new QLabel(
        QStringLiteral("From the W-2 of 2026: the box 12 code of an item QuickBooks does not mark (TT for overtime, "
                       "TA for section 128 account contributions, TP for cash tips of an item not marked \"Reported "
                       "Tips\") and the Treasury tipped occupation code (three digits) of a tips item, for box 14b. "
                       "For a TT item say what it pays: the premium only (box 12 TT is the whole of its lines) or "
                       "the whole overtime at time and a half (TT is one third of its lines, the half above the "
                       "regular rate, to the nearest cent of the year's sum). Taxes take no box 12 code. An "
                       "employee's own codes (one or two) stand in box 14b in place of those of his items, whether "
                       "or not he has a tips item. Kept for this employer; Process the W-2 again after saving."),
        this);
    note->setWordWrap(true);
    v->addWidget(note);

    items_ = new QTableWidget(0, 5, this);
    items_->setObjectName(QStringLiteral("tblW2CodeItems"));
    items_->setHorizontalHeaderLabels({QStringLiteral("Payroll item"), QStringLiteral("Tax tracking"),
                                       QStringLiteral("Box 12 code"), QStringLiteral("Tipped occupation"),
                                       QStringLiteral("Overtime item pays")});
    items_->horizontalHeader()->setStretchLastSection(true);
    // Tab goes on to the next control; the arrow keys move in the table.
    items_->setTabKeyNavigation(false);
    v->addWidget(items_, 2);

    employees_ = new QTableWidget(0, 2, this);
    employees_->setObjectName(QStringLiteral("tblW2CodeEmployees"));
    employees_->setHorizontalHeaderLabels({QStringLiteral("Employee"), QStringLiteral("Own tipped occupation codes")});
    employees_->horizontalHeader()->setStretchLastSection(true);
    employees_->setTabKeyNavigation(false);
    v->addWidget(employees_, 1);

    auto* btn = new QPushButton(QStringLiteral("Save Codes"), this);
    btn->setObjectName(QStringLiteral("btnW2CodesSave"));
    v->addWidget(btn, 0, Qt::AlignRight);
    connect(btn, &QPushButton::clicked, this, [this] { save(); });
    fill();
}

W2CodesPage::~W2CodesPage() = default;

void W2CodesPage::fill() {
    const auto& m = *model_;
    items_->setRowCount(static_cast<int>(m.items.size()));
    for (int r = 0; r < static_cast<int>(m.items.size()); ++r) {
        const auto& row = m.items[static_cast<size_t>(r)];
        items_->setItem(r, 0, fixedCell(row.item));
        items_->setItem(r, 1, fixedCell(row.taxTrack));
        auto* code = new QComboBox(items_);
        code->addItem(QString());
        for (const auto& c : W2ItemBox12Codes()) code->addItem(QString::fromStdString(c));
        code->setCurrentText(QString::fromStdString(row.box12));
        // A tax takes no code; one kept from before can still be cleared.
        code->setEnabled(!row.taxItem || !row.box12.empty());
        items_->setCellWidget(r, 2, code);
        items_->setItem(r, 3, new QTableWidgetItem(QString::fromStdString(row.occupation)));
        auto* pays = new QComboBox(items_);
        pays->addItems({QStringLiteral("Premium only"), QStringLiteral("Time and a half")});
        pays->setCurrentIndex(row.timeAndAHalf ? 1 : 0);
        pays->setEnabled(!row.taxItem);
        items_->setCellWidget(r, 4, pays);
    }
    items_->resizeColumnsToContents();
    employees_->setRowCount(static_cast<int>(m.employees.size()));
    for (int r = 0; r < static_cast<int>(m.employees.size()); ++r) {
        const auto& row = m.employees[static_cast<size_t>(r)];
        employees_->setItem(r, 0, fixedCell(row.employee));
        employees_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(row.occupations)));
    }
    employees_->resizeColumnsToContents();
}

void W2CodesPage::read() {
    auto& m = *model_;
    for (int r = 0; r < items_->rowCount() && r < static_cast<int>(m.items.size()); ++r) {
        auto& row = m.items[static_cast<size_t>(r)];
        if (auto* code = qobject_cast<QComboBox*>(items_->cellWidget(r, 2)))
            row.box12 = code->currentText().toStdString();
        if (auto* it = items_->item(r, 3)) row.occupation = it->text().trimmed().toStdString();
        if (auto* pays = qobject_cast<QComboBox*>(items_->cellWidget(r, 4)))
            row.timeAndAHalf = pays->currentIndex() == 1;
    }
    for (int r = 0; r < employees_->rowCount() && r < static_cast<int>(m.employees.size()); ++r)
        if (auto* it = employees_->item(r, 1))
            m.employees[static_cast<size_t>(r)].occupations = it->text().trimmed().toStdString();
}

bool W2CodesPage::save() {
    read();
    return model_->save();
}

}  // namespace taxloom
