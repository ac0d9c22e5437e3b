// The "W2 Edit" window.
#include "editing/gui/TfrmW2Edit.h"
#include "editing/gui/W2CodesPage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "mainwindow/Board.h"
#include "mainwindow/gui/Keyboard.h"
#include "mainwindow/gui/FitToContents.h"
#include "mainwindow/gui/WidgetNames.h"
#include "platform/db/Database.h"

namespace taxloom {

namespace {

using gui::q;

struct Caption {
    const char* name;
    const char* caption;
    int maxLength;  // 0: no limit
};

// The visible fields of the demographics page, with their captions.
const Caption kDemographics[] = {{"s1_sFirstName", "First Name:", 25}, {"s1_sMidName", "Middle Name:", 5},
                                 {"s1_sLastName", "Last Name:", 25},   {"s1_sAddr2", "Address:", 41},
                                 {"s1_sAddr3", "Address 2:", 41},      {"s1_sCity", "City:", 41},
                                 {"s1_sState", "State:", 2},           {"s1_sZip", "Zip:", 21},
                                 {"s1_sPhone", "Phone:", 21},          {"s1_sSSAN", "SSN:", 11},
                                 {"i1_iExemptions", "Exemptions:", 0}};

const std::map<std::string, const char*>& w2Captions() {
    static const std::map<std::string, const char*> m = {{"FedWages", "1. Wages, Tips:"},
                                                         {"FedTax", "2. Fed Tax:"},
                                                         {"SSWages", "3. SS Wages:"},
                                                         {"SSTax", "4. SS Tax:"},
                                                         {"McareWages", "5. Mcare Wages:"},
                                                         {"McareTax", "6. Mcare Tax:"},
                                                         {"SSTips", "7. SS Tips:"},
                                                         {"AllocTips", "8. Alloc Tips:"},
                                                         {"AEIC", "9. Verification Cd"},
                                                         {"DepCare", "10. Dep Care:"},
                                                         {"NQPD", "11. Nonqual Pln:"},
                                                         {"k401", "12 D. 401(k):"},
                                                         {"b403", "12 E. 403(b):"},
                                                         {"k408", "12 F. 408(k)(6):"},
                                                         {"b457", "12 G. 457(b):"},
                                                         {"c501", "12 H. 501(c)(18)(D):"},
                                                         {"Adoption", "12 T. Adoption:"},
                                                         {"HealthSavings", "12 W. HSA:"},
                                                         {"MedSav", "12 R. Archer MSA:"},
                                                         {"MovExp", "12 P. Moving Exp:"},
                                                         {"NTSP", "12 J. Nontax Sick Pay:"},
                                                         {"Simple2", "12 S. SIMPLE:"},
                                                         {"TermLife", "12 C. Group Term Life:"},
                                                         {"Roth401k", "12 AA. Roth 401(k):"},
                                                         {"Roth403b", "12 BB. Roth 403(b):"},
                                                         {"a409", "12 Y. 409A Deferral:"},
                                                         {"HealthCoverage", "12 DD. Health Cov:"},
                                                         {"PerDiem", "12 L. Per Diem:"},
                                                         {"SmallEmpHealth", "12 FF. QSEHRA:"},
                                                         {"QualEquity", "12 GG. Qual Equity:"},
                                                         {"AggDefer", "12 HH. Agg Deferral:"}};
    return m;
}

// Bound edits that the user never sees.
bool hiddenEdit(const std::string& name) {
    return name[0] == 'k' || name.ends_with("_LoadType") || name == "s1_sName" || name == "s4_LocType";
}

}  // namespace

TfrmW2Edit::TfrmW2Edit(Board& board, QWidget* parent)
    : QDialog(parent), board_(board), model_(std::make_unique<W2Editor>(board)) {
    setObjectName(QStringLiteral("frmW2Edit"));
    setWindowTitle(gui::titled(board, "W2 Edit"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    // Every bound control, created once; the pages place the visible ones.
    for (const BoundControl& c : model_->form) {
        if (c.cls == BoundClass::Edit) {
            auto* e = new QLineEdit(this);
            e->setObjectName(q(c.name));
            if (hiddenEdit(c.name)) e->hide();
            edits_[c.name] = e;
        } else if (c.cls == BoundClass::CheckBox) {
            auto* b = new QCheckBox(this);
            b->setObjectName(q(c.name));
            if (c.name == "b2_ChgRec") b->hide();
            checks_[c.name] = b;
        } else if (c.cls == BoundClass::Memo) {
            box14_ = new QPlainTextEdit(this);
            box14_->setObjectName(q(c.name));
        }
    }
    for (const auto& c : kDemographics)
        if (c.maxLength) edits_[c.name]->setMaxLength(c.maxLength);
    edits_["s3_State"]->setMaxLength(2);
    edits_["s3_AcctNo"]->setMaxLength(20);
    edits_["s4_LocName"]->setMaxLength(31);
    edits_["s4_State"]->setMaxLength(2);

    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);

    // Left column: the two employee lists under their header panels.
    auto* left = new QWidget(this);
    left->setMinimumWidth(220);
    leftLayout_ = new QVBoxLayout(left);
    leftLayout_->setContentsMargins(0, 0, 0, 0);
    pnlQB_ = new QPushButton(left);
    pnlQB_->setObjectName(QStringLiteral("pnlQB"));
    pnlMan_ = new QPushButton(left);
    pnlMan_->setObjectName(QStringLiteral("pnlMan"));
    for (QPushButton* p : {pnlQB_, pnlMan_}) p->setFlat(true);
    lstPeople_ = new QListWidget(left);
    lstPeople_->setObjectName(QStringLiteral("lstPeople"));
    lstMan_ = new QListWidget(left);
    lstMan_->setObjectName(QStringLiteral("lstMan"));
    lblManHint_ = new QLabel(left);
    lblManHint_->setObjectName(QStringLiteral("lblManHint"));
    lblManHint_->setWordWrap(true);
    lblManHint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblManHint_->setMargin(6);
    body->addWidget(left);

    pgMain_ = new QTabWidget(this);
    pgMain_->setObjectName(QStringLiteral("pgMain"));
    pgMain_->addTab(buildDemographics(), QStringLiteral("Demographics"));
    pgMain_->addTab(buildW2(), QStringLiteral("W2"));
    pgMain_->addTab(buildStateLocal(), QStringLiteral("State / Local"));
    pgMain_->addTab(buildParams(), QStringLiteral("Required Parameters"));
    pgMain_->addTab(new W2CodesPage(board_, this), QStringLiteral("2026 Codes"));
    body->addWidget(pgMain_, 1);

    sbMain_ = new QStatusBar(this);
    sbMain_->setObjectName(QStringLiteral("sbMain"));
    sbPanel0_ = new QLabel(sbMain_);
    sbPanel1_ = new QLabel(sbMain_);
    sbMain_->addWidget(sbPanel0_, 1);
    sbMain_->addWidget(sbPanel1_, 1);
    root->addWidget(sbMain_);

    connect(pnlQB_, &QPushButton::clicked, this, [this] { run([this] { model_->pnlQBClick(); }); });
    connect(pnlMan_, &QPushButton::clicked, this, [this] { run([this] { model_->pnlManClick(); }); });
    // A list's entry is chosen by a click, or by Enter or Space on it.
    auto choose = [this](QListWidget* list, auto handler) {
        auto pick = [this, list, handler](QListWidgetItem* it) {
            run([this, list, handler, it] { ((*model_).*handler)(list->row(it)); });
        };
        connect(list, &QListWidget::itemClicked, this, pick);
        ChooseWithKeys(list, pick);
    };
    choose(lstPeople_, &W2Editor::lstPeopleClick);
    choose(lstMan_, &W2Editor::lstManClick);
    choose(lstState_, &W2Editor::qClick);
    choose(lstLocal_, &W2Editor::lstLocalClick);
    // Enter saves what the user is typing in: the employee, the W-2 boxes, the
    // state row or the local row.
    auto named = [this](const char* name) { return findChild<QPushButton*>(QString::fromLatin1(name)); };
    DefaultButtonFollowsFocus(this, {{pgMain_->widget(0), named("btnDemoSave")},
                                     {pgMain_->widget(1), named("btnW2Save")},
                                     {findChild<QWidget*>(QStringLiteral("grpState")), named("btnStateSave")},
                                     {findChild<QWidget*>(QStringLiteral("grpLocal")), named("btnLocalSave")}});
    // Tab leaves box 14 for the next control rather than typing a tab.
    box14_->setTabChangesFocus(true);
    // Tab goes down the lists, to the page tabs, then through the page as
    // it reads: the W-2 boxes column by column, State before Local.
    std::vector<QWidget*> chain = {pnlQB_, lstPeople_, pnlMan_, lstMan_, pgMain_};
    for (const auto& c : kDemographics) chain.push_back(edits_[c.name]);
    chain.push_back(checks_["b1_bQualPensionPlan"]);
    for (const char* b : {"btnNewEmp", "btnDemoSave", "btnDelete"}) chain.push_back(named(b));
    for (const std::string& n : W2EditMoneyFields()) chain.push_back(edits_["c2_" + n]);
    for (const char* c : {"b2_Statutory", "b2_RetirePlan", "b2_ThirdParty"}) chain.push_back(checks_[c]);
    chain.push_back(box14_);
    chain.push_back(named("btnW2Save"));
    chain.push_back(lstState_);
    for (const char* e : {"s3_State", "s3_AcctNo", "c3_TaxWages", "c3_IncomeTax"}) chain.push_back(edits_[e]);
    for (const char* b : {"btnStateAdd", "btnStateSave"}) chain.push_back(named(b));
    chain.push_back(lstLocal_);
    for (const char* e : {"s4_LocName", "s4_State"}) chain.push_back(edits_[e]);
    chain.push_back(cboType_);
    for (const char* e : {"c4_LocalWage", "c4_LocalTax"}) chain.push_back(edits_[e]);
    for (const char* b : {
             "btnLocalAdd",
             "btnLocalSave",
         })
        chain.push_back(named(b));
    chain.push_back(veParam_);
    SetTabOrder(chain);
    connect(cboType_, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { run([this, i] { model_->cboTypeClick(i); }); });

    // Messages about a value name its box as the window captions it.
    model_->captionOf = [](const std::string& control) {
        static const std::map<std::string, std::string> others = {
            {"s3_State", "State"},           {"s3_AcctNo", "Account No."}, {"c3_TaxWages", "State Wages"},
            {"c3_IncomeTax", "State Tax"},   {"s4_LocName", "Local Name"}, {"s4_State", "Local State"},
            {"c4_LocalWage", "Local Wages"}, {"c4_LocalTax", "Local Tax"}};
        std::string caption;
        for (const auto& c : kDemographics)
            if (control == c.name) caption = c.caption;
        const std::string field = ControlFieldName(control);
        if (auto it = w2Captions().find(field); caption.empty() && it != w2Captions().end()) caption = it->second;
        if (auto it = others.find(control); caption.empty() && it != others.end()) caption = it->second;
        if (caption.empty()) return field;
        while (!caption.empty() && caption.back() == ':') caption.pop_back();
        return "box \"" + caption + "\"";
    };
    resize(900, 620);
    FitToScreen(this);
    run([this] { model_->FormCreate(); });
}

TfrmW2Edit::~TfrmW2Edit() = default;

void TfrmW2Edit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (openingFocus_.isEmpty()) return;
    const QString name = openingFocus_;
    openingFocus_.clear();
    QWidget* target = name == QStringLiteral("veParam") ? static_cast<QWidget*>(w2File_) : findChild<QWidget*>(name);
    if (target) target->setFocus(Qt::OtherFocusReason);
}

QWidget* TfrmW2Edit::buildDemographics() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* f = new QFormLayout;
    for (const auto& c : kDemographics) f->addRow(QString::fromLatin1(c.caption), edits_[c.name]);
    QCheckBox* pension = checks_["b1_bQualPensionPlan"];
    pension->setText(QStringLiteral("Qualified Pension Plan"));
    f->addRow(QString(), pension);
    v->addLayout(f);
    auto* buttons = new QHBoxLayout;
    btnNewEmp_ = new QPushButton(QStringLiteral("Add"), page);
    btnNewEmp_->setObjectName(QStringLiteral("btnNewEmp"));
    auto* save = new QPushButton(QStringLiteral("Save"), page);
    save->setObjectName(QStringLiteral("btnDemoSave"));
    auto* del = new QPushButton(QStringLiteral("Delete"), page);
    del->setObjectName(QStringLiteral("btnDelete"));
    for (QPushButton* b : {btnNewEmp_, save, del}) buttons->addWidget(b);
    buttons->addStretch();
    v->addLayout(buttons);
    v->addStretch();
    connect(btnNewEmp_, &QPushButton::clicked, this, [this] { run([this] { model_->btnNewEmpClick(); }); });
    connect(save, &QPushButton::clicked, this, [this] { run([this] { model_->btnDemoSaveClick(); }); });
    connect(del, &QPushButton::clicked, this, [this] { run([this] { model_->btnDeleteClick(); }); });
    return page;
}

QWidget* TfrmW2Edit::buildW2() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    const auto& fields = W2EditMoneyFields();
    const int perColumn = (static_cast<int>(fields.size()) + 2) / 3;
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        const std::string& n = fields[static_cast<size_t>(i)];
        auto* label = new QLabel(QString::fromLatin1(w2Captions().at(n)), page);
        QLineEdit* e = edits_["c2_" + n];
        e->setMinimumWidth(110);
        e->setAlignment(Qt::AlignRight);
        label->setBuddy(e);
        grid->addWidget(label, i % perColumn, (i / perColumn) * 2);
        grid->addWidget(e, i % perColumn, (i / perColumn) * 2 + 1);
    }
    v->addLayout(grid);
    auto* box13 = new QGroupBox(QStringLiteral("13."), page);
    auto* h = new QHBoxLayout(box13);
    const std::pair<const char*, const char*> marks[] = {{"b2_Statutory", "Statutory Employee"},
                                                         {"b2_RetirePlan", "Retirement Plan"},
                                                         {"b2_ThirdParty", "Third-party Sick Pay"}};
    for (const auto& [name, caption] : marks) {
        checks_[name]->setText(QString::fromLatin1(caption));
        h->addWidget(checks_[name]);
    }
    v->addWidget(box13);
    v->addWidget(new QLabel(QStringLiteral("14. Other:"), page));
    box14_->setMaximumHeight(80);
    v->addWidget(box14_);
    auto* save = new QPushButton(QStringLiteral("Save"), page);
    save->setObjectName(QStringLiteral("btnW2Save"));
    auto* row = new QHBoxLayout;
    row->addWidget(save);
    row->addStretch();
    v->addLayout(row);
    connect(save, &QPushButton::clicked, this, [this] { run([this] { model_->btnW2SaveClick(); }); });
    return page;
}

QWidget* TfrmW2Edit::buildStateLocal() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);

    auto* state = new QGroupBox(QStringLiteral("State"), page);
    state->setObjectName(QStringLiteral("grpState"));
    auto* sh = new QHBoxLayout(state);
    lstState_ = new QListWidget(state);
    lstState_->setObjectName(QStringLiteral("lstState"));
    lstState_->setMaximumWidth(120);
    sh->addWidget(lstState_);
    auto* sf = new QFormLayout;
    sf->addRow(QStringLiteral("State:"), edits_["s3_State"]);
    sf->addRow(QStringLiteral("Account No.:"), edits_["s3_AcctNo"]);
    sf->addRow(QStringLiteral("Wages:"), edits_["c3_TaxWages"]);
    sf->addRow(QStringLiteral("Tax:"), edits_["c3_IncomeTax"]);
    auto* sb = new QHBoxLayout;
    auto* stateAdd = new QPushButton(QStringLiteral("Add"), state);
    stateAdd->setObjectName(QStringLiteral("btnStateAdd"));
    auto* stateSave = new QPushButton(QStringLiteral("Save"), state);
    stateSave->setObjectName(QStringLiteral("btnStateSave"));
    sb->addWidget(stateAdd);
    sb->addWidget(stateSave);
    sf->addRow(sb);
    sh->addLayout(sf, 1);
    v->addWidget(state);

    auto* local = new QGroupBox(QStringLiteral("Local"), page);
    local->setObjectName(QStringLiteral("grpLocal"));
    auto* lh = new QHBoxLayout(local);
    lstLocal_ = new QListWidget(local);
    lstLocal_->setObjectName(QStringLiteral("lstLocal"));
    lstLocal_->setMaximumWidth(180);
    lh->addWidget(lstLocal_);
    auto* lf = new QFormLayout;
    lf->addRow(QStringLiteral("Local Name:"), edits_["s4_LocName"]);
    lf->addRow(QStringLiteral("State:"), edits_["s4_State"]);
    cboType_ = new QComboBox(local);
    cboType_->setObjectName(QStringLiteral("cboType"));
    for (const auto& item : model_->cboType.items) cboType_->addItem(q(item));
    lf->addRow(QStringLiteral("Local Type:"), cboType_);
    lf->addRow(QStringLiteral("Wages:"), edits_["c4_LocalWage"]);
    lf->addRow(QStringLiteral("Tax:"), edits_["c4_LocalTax"]);
    auto* lb = new QHBoxLayout;
    auto* localAdd = new QPushButton(QStringLiteral("Add"), local);
    localAdd->setObjectName(QStringLiteral("btnLocalAdd"));
    auto* localSave = new QPushButton(QStringLiteral("Save"), local);
    localSave->setObjectName(QStringLiteral("btnLocalSave"));
    lb->addWidget(localAdd);
    lb->addWidget(localSave);
    lf->addRow(lb);
    lh->addLayout(lf, 1);
    v->addWidget(local);

    connect(stateAdd, &QPushButton::clicked, this, [this] { run([this] { model_->btnStateAddClick(); }); });
    connect(stateSave, &QPushButton::clicked, this, [this] { run([this] { model_->btnStateSaveClick(); }); });
    connect(localAdd, &QPushButton::clicked, this, [this] { run([this] { model_->btnLocalAddClick(); }); });
    connect(localSave, &QPushButton::clicked, this, [this] { run([this] { model_->btnLocalSaveClick(); }); });
    return page;
}

QWidget* TfrmW2Edit::buildParams() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    veParam_ = new QTableWidget(0, 2, page);
    veParam_->setObjectName(QStringLiteral("veParam"));
    veParam_->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
    veParam_->horizontalHeader()->setStretchLastSection(true);
    veParam_->setColumnWidth(0, 220);
    veParam_->verticalHeader()->setVisible(false);
    veParam_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    veParam_->setTabKeyNavigation(false);
    v->addWidget(veParam_);
    return page;
}

template <typename Fn>
void TfrmW2Edit::run(Fn&& fn) {
    if (syncing_) return;
    syncToModel();
    try {
        fn();
    } catch (const std::exception& e) {
        board_.ui.showMessage(MessageKind::Error, db::CauseText(e));
    }
    syncFromModel();
}

void TfrmW2Edit::syncToModel() {
    W2Editor& m = *model_;
    // The page the user is on stays in view unless a handler moves on.
    m.page = static_cast<W2EditPage>(pgMain_->currentIndex());
    for (auto& c : m.form) {
        if (auto it = edits_.find(c.name); it != edits_.end()) c.text = it->second->text().toStdString();
        else if (auto ch = checks_.find(c.name); ch != checks_.end()) c.checked = ch->second->isChecked();
        else if (c.cls == BoundClass::Memo) c.text = box14_->toPlainText().toStdString();
    }
    if (w2File_) m.veParam.setValue("W2 File", w2File_->currentText().toStdString());
    if (stateControl_) m.veParam.setValue("State Control/County No.", stateControl_->text().toStdString());
}

void TfrmW2Edit::layoutPanels() {
    const W2Editor& m = *model_;
    QPushButton* top = m.pnlQB.align == Dock::Top ? pnlQB_ : pnlMan_;
    QPushButton* bottom = top == pnlQB_ ? pnlMan_ : pnlQB_;
    for (QWidget* w : {static_cast<QWidget*>(pnlQB_), static_cast<QWidget*>(pnlMan_), static_cast<QWidget*>(lstPeople_),
                       static_cast<QWidget*>(lstMan_), static_cast<QWidget*>(lblManHint_)})
        leftLayout_->removeWidget(w);
    // Each header with its list (the manual one with its hint) below it.
    auto addList = [this](QPushButton* header) {
        leftLayout_->addWidget(header);
        if (header == pnlQB_) {
            leftLayout_->addWidget(lstPeople_, 1);
        } else {
            leftLayout_->addWidget(lstMan_, 1);
            leftLayout_->addWidget(lblManHint_, 1);
        }
    };
    addList(top);
    addList(bottom);
}

void TfrmW2Edit::syncFromModel() {
    syncing_ = true;
    W2Editor& m = *model_;
    for (const auto& c : m.form) {
        if (auto it = edits_.find(c.name); it != edits_.end()) it->second->setText(q(c.text));
        else if (auto ch = checks_.find(c.name); ch != checks_.end()) ch->second->setChecked(c.checked);
        else if (c.cls == BoundClass::Memo) box14_->setPlainText(q(c.text));
    }

    auto fillKeyed = [](QListWidget* w, const W2EditList& list) {
        w->clear();
        for (const auto& item : list.items) w->addItem(q(item.text));
        w->setCurrentRow(list.itemIndex);
        w->setVisible(list.visible);
    };
    fillKeyed(lstPeople_, m.lstPeople);
    fillKeyed(lstMan_, m.lstMan);
    // An empty manual list gives its place to how an employee is added.
    const std::string hint = m.ManualListHint();
    lblManHint_->setText(q(hint));
    lblManHint_->setVisible(m.lstMan.visible && !hint.empty());
    if (!hint.empty()) lstMan_->setVisible(false);
    for (auto [button, panel] : {std::pair{pnlQB_, &m.pnlQB}, std::pair{pnlMan_, &m.pnlMan}}) {
        button->setText(q(m.PanelTitle(*panel)));
        button->setToolTip(panel == &m.pnlMan ? QStringLiteral("Lists the employees added by hand")
                                              : QStringLiteral("Lists the employees loaded from QuickBooks"));
        button->setEnabled(panel->enabled);
        button->setStyleSheet(panel->red     ? QStringLiteral("color: red; font-weight: bold;")
                              : panel->green ? QStringLiteral("color: green; font-weight: bold;")
                                             : QStringLiteral("font-weight: bold;"));
    }
    // The employee lists are as wide as their longest name and their headers.
    int peopleWidth = 220;
    for (QPushButton* header : {pnlQB_, pnlMan_}) {
        header->ensurePolished();
        QFont bold = header->font();
        bold.setBold(true);
        peopleWidth = std::max(
            {peopleWidth, header->sizeHint().width(), QFontMetrics(bold).horizontalAdvance(header->text()) + 24});
    }
    for (QListWidget* w : {lstPeople_, lstMan_})
        for (int i = 0; i < w->count(); ++i)
            peopleWidth =
                std::max(peopleWidth, w->fontMetrics().horizontalAdvance(w->item(i)->text()) + 2 * w->frameWidth() +
                                          w->verticalScrollBar()->sizeHint().width() + 8);
    for (QWidget* w : std::initializer_list<QWidget*>{lstPeople_, lstMan_, pnlQB_, pnlMan_})
        w->setMinimumWidth(peopleWidth);
    auto fillText = [](QListWidget* w, const W2EditTextList& list) {
        w->clear();
        for (const auto& item : list.items) w->addItem(q(item));
        w->setCurrentRow(list.itemIndex);
    };
    fillText(lstState_, m.lstState);
    fillText(lstLocal_, m.lstLocal);
    // A locality's name runs to 31 characters: the list takes the width of
    // its longest, so that none is cut.
    int localWidth = 180;
    for (int i = 0; i < lstLocal_->count(); ++i)
        localWidth = std::max(localWidth, lstLocal_->fontMetrics().horizontalAdvance(lstLocal_->item(i)->text()) +
                                              2 * lstLocal_->frameWidth() + 12);
    lstLocal_->setMinimumWidth(localWidth);
    lstLocal_->setMaximumWidth(localWidth);
    cboType_->setCurrentIndex(m.cboType.itemIndex);

    layoutPanels();
    btnNewEmp_->setEnabled(m.btnNewEmpEnabled);

    // The parameter grid: "W2 File" a pick list, "Tax Year" read-only.
    if (veParam_->rowCount() != static_cast<int>(m.veParam.rowCount())) {
        veParam_->setRowCount(static_cast<int>(m.veParam.rowCount()));
        for (int r = 0; r < veParam_->rowCount(); ++r) {
            const ParamRow& row = m.veParam.rows()[static_cast<size_t>(r)];
            veParam_->setItem(r, 0, new QTableWidgetItem(q(row.caption)));
            if (row.caption == "W2 File") {
                w2File_ = new QComboBox(veParam_);
                w2File_->setObjectName(QStringLiteral("veParamW2File"));
                w2File_->addItem(QString());
                for (const auto& e : row.pickList) w2File_->addItem(q(e));
                veParam_->setCellWidget(r, 1, w2File_);
            } else if (row.caption == "State Control/County No.") {
                stateControl_ = new QLineEdit(veParam_);
                stateControl_->setObjectName(QStringLiteral("veParamStateControl"));
                veParam_->setCellWidget(r, 1, stateControl_);
            } else {
                // The other values are the program's, shown to be read.
                auto* value = new QTableWidgetItem(q(row.value));
                ShowReadOnly(value, veParam_);
                veParam_->setItem(r, 1, value);
            }
        }
    }
    if (w2File_) w2File_->setCurrentText(q(m.veParam.value("W2 File")));
    if (stateControl_) stateControl_->setText(q(m.veParam.value("State Control/County No.")));

    pgMain_->setCurrentIndex(static_cast<int>(m.page));
    sbPanel0_->setText(q(m.sbPanel0));
    sbPanel1_->setText(q(m.sbPanel1));
    if (!m.focusRequest.empty()) {
        QWidget* target = m.focusRequest == "veParam" ? static_cast<QWidget*>(w2File_ ? w2File_ : nullptr)
                                                      : findChild<QWidget*>(q(m.focusRequest));
        // A window not shown yet would give the focus to its first box.
        if (!isVisible()) openingFocus_ = q(m.focusRequest);
        else if (target) target->setFocus();
        m.focusRequest.clear();
    }
    syncing_ = false;
}

void TfrmW2Edit::closeEvent(QCloseEvent* event) {
    bool ok = false;
    run([this, &ok] { ok = model_->FormCloseQuery(); });
    if (ok) event->accept();
    else event->ignore();
}

void TfrmW2Edit::reject() {
    if (close()) QDialog::reject();
}

void InstallW2EditWindowHooks(Board& board, QWidget* parent) {
    board.hooks.TfrmW2Edit = [parent](Board& b) {
        TfrmW2Edit w(b, parent);
        w.exec();
    };
}

}  // namespace taxloom
