#include "editing/gui/ExportArchiveWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "mainwindow/Board.h"
#include "mainwindow/EmployerFolders.h"
#include "mainwindow/UserFolders.h"
#include "mainwindow/gui/FileDialogs.h"
#include "mainwindow/gui/FitToContents.h"
#include "mainwindow/gui/Keyboard.h"
#include "mainwindow/gui/WidgetNames.h"
#include "platform/db/Database.h"

namespace taxloom {

namespace {

using gui::named;
using gui::q;

}  // namespace

// ---- CSV File Creation ---------------------------------------------------------

TfrmW2FileSave::TfrmW2FileSave(Board& board, QWidget* parent) : QDialog(parent), board_(board) {
    setObjectName(QStringLiteral("frmW2FileSave"));
    setWindowTitle(gui::titled(board, "CSV File Creation"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    txtPath_ = named(new QLineEdit(this), "txtPath");
    btnBrowse_ =
        BrowseButton(board_, txtPath_,
                     {PickKind::SaveFile,
                      QStringLiteral("CSV File Creation"),
                      {},
                      QStringLiteral("Comma-separated files (*.csv *.CSV);;Text files (*.txt);;All files (*)")},
                     "btnBrowse");
    txtDelimiter_ = named(new QLineEdit(QStringLiteral(","), this), "txtDelimiter");
    cboType_ = named(new QComboBox(this), "cboType");
    for (const auto& k : ExportKindNames()) cboType_->addItem(q(k));
    cboType_->setCurrentIndex(static_cast<int>(ExportKind::W2));
    proposeName();
    // The proposed name follows the type until the user changes the path.
    connect(cboType_, &QComboBox::currentIndexChanged, this, [this] {
        if (txtPath_->text() == proposed_) proposeName();
    });
    lblMsg_ = named(new QLabel(QString::fromLatin1(kBanner), this), "lblMsg");
    lblMsg_->setWordWrap(true);
    btnCreate_ = named(new QPushButton(QStringLiteral("Build File"), this), "btnCreate");
    btnClose_ = named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    btnCreate_->setDefault(true);

    auto* form = new QFormLayout;
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(txtPath_, 1);
    pathRow->addWidget(btnBrowse_);
    form->addRow(QStringLiteral("Path and File Name:"), pathRow);
    form->addRow(QStringLiteral("Delimiter:"), txtDelimiter_);
    form->addRow(QStringLiteral("Type:"), cboType_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCreate_);
    buttons->addWidget(btnClose_);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(lblMsg_);
    top->addLayout(buttons);
    resize(480, minimumSizeHint().height());
    FitToContents(this);

    connect(btnCreate_, &QPushButton::clicked, this, [this] { btnCreateClick(); });
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
    SetTabOrder({txtPath_, btnBrowse_, txtDelimiter_, cboType_, btnCreate_, btnClose_});
}

// "<employer> <type> export <period>.csv" in the folder of the employer and
// period.
void TfrmW2FileSave::proposeName() {
    const std::string kind = ExportKindNames().at(static_cast<size_t>(std::max(0, cboType_->currentIndex())));
    proposed_ = q((ProposedReportFolder(board_) / ProposedReportFileName(board_, kind + " export", ".csv")).string());
    txtPath_->setText(proposed_);
}

void TfrmW2FileSave::btnCreateClick() {
    const auto kind = static_cast<ExportKind>(cboType_->currentIndex());
    const std::string delimiter = txtDelimiter_->text().toStdString();
    try {
        ExportDelimiter(delimiter);
    } catch (const ExportDelimiterError& e) {
        board_.ui.showMessage(MessageKind::Error, e.what());
        txtDelimiter_->setFocus();
        return;
    }
    const std::filesystem::path file = ExpandHome(txtPath_->text().toStdString());
    if (file.empty() || !file.has_filename()) {
        board_.ui.showMessage(MessageKind::Error, "Enter the path and name of the file.");
        txtPath_->setFocus();
        return;
    }
    if (!ConfirmReplacingFile(board_, file)) {
        lblMsg_->setText(q(LeftAsItWas(file)));
        return;
    }
    // The proposed folder of the employer and period is made when the file goes there.
    if (file.parent_path() == ProposedReportFolder(board_)) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    std::string error;
    {
        BusyCursor cursor(board_.ui);
        btnCreate_->setEnabled(false);
        lblMsg_->setText(QStringLiteral("Exporting..."));
        lblMsg_->repaint();
        try {
            const ExportOutcome out =
                CreateExportFile(board_, kind, CurrentExportSort(board_), board_.StateAccountNo, file, delimiter);
            lblMsg_->setText(q(out.message));
            RememberFolder(board_, file);
            KeepReportFolder(board_, file);
        } catch (const std::exception& e) {
            lblMsg_->setText(QString::fromLatin1(kBanner));
            error = db::CauseText(e);
        }
        btnCreate_->setEnabled(true);
    }
    if (!error.empty()) board_.ui.showMessage(MessageKind::Error, error);
}

// ---- Archive/Restore -------------------------------------------------------------

TfrmArchive::TfrmArchive(Board& board, QWidget* parent) : QDialog(parent), form_(board) {
    setObjectName(QStringLiteral("frmArchive"));
    setWindowTitle(QStringLiteral("Archive/Restore"));

    txtCurrent_ = named(new QLineEdit(this), "txtCurrent");
    ShowReadOnly(txtCurrent_);
    txtFedId_ = named(new QLineEdit(this), "txtFedId");
    txtFedId_->setMaxLength(10);
    txtYear_ = named(new QLineEdit(this), "txtYear");
    ShowReadOnly(txtYear_);
    btnArchive_ = named(new QPushButton(QStringLiteral("Archive"), this), "btnArchive");
    lstArchive_ = named(new QListWidget(this), "lstArchive");
    btnRestore_ = named(new QPushButton(QStringLiteral("Restore"), this), "btnRestore");
    veParam_ = named(new QTableWidget(0, 2, this), "veParam");
    veParam_->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
    veParam_->verticalHeader()->hide();
    veParam_->horizontalHeader()->setStretchLastSection(true);
    veParam_->setTabKeyNavigation(false);
    // Enter makes the archive; Restore replaces the data of the year, so it
    // is never pressed by an Enter meant for the list: there Enter only
    // chooses the entry.
    btnArchive_->setDefault(true);
    memInstr_ = named(new QPlainTextEdit(this), "memInstr");
    memInstr_->setReadOnly(true);
    memInstr_->setTabChangesFocus(true);
    memInstr_->setStyleSheet(QStringLiteral("color: navy;"));

    auto* left = new QGridLayout;
    left->addWidget(new QLabel(QStringLiteral("Current Company:"), this), 0, 0);
    left->addWidget(txtCurrent_, 0, 1);
    left->addWidget(new QLabel(QStringLiteral("Federal Id:"), this), 1, 0);
    left->addWidget(txtFedId_, 1, 1);
    left->addWidget(new QLabel(QStringLiteral("Tax Year:"), this), 2, 0);
    left->addWidget(txtYear_, 2, 1);
    left->addWidget(btnArchive_, 3, 1, Qt::AlignRight);
    left->addWidget(new QLabel(QStringLiteral("Archived Companies:"), this), 4, 0, 1, 2);
    left->addWidget(lstArchive_, 5, 0, 1, 2);
    left->addWidget(btnRestore_, 6, 1, Qt::AlignRight);
    auto* right = new QVBoxLayout;
    right->addWidget(veParam_, 2);
    right->addWidget(memInstr_, 1);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    resize(900, 560);
    FitToScreen(this);

    form_.onMemoChanged = [this] { showMemo(); };
    form_.FormCreate();
    showModel();
    showGrid();
    FitToContents(this);

    connect(btnArchive_, &QPushButton::clicked, this, [this] { btnArchiveClick(); });
    connect(btnRestore_, &QPushButton::clicked, this, [this] { btnRestoreClick(); });
    connect(lstArchive_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_) lstArchiveClick(row);
    });
    ChooseWithKeys(lstArchive_, [this](QListWidgetItem* item) { lstArchiveClick(lstArchive_->row(item)); });
    connect(veParam_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (filling_ || column != 1) return;
        form_.veParam.setValueAt(static_cast<size_t>(row), veParam_->item(row, 1)->text().toStdString());
    });
}

void TfrmArchive::showMemo() {
    QStringList lines;
    for (const auto& l : form_.memInstr) lines << q(l);
    memInstr_->setPlainText(lines.join(QLatin1Char('\n')));
    memInstr_->verticalScrollBar()->setValue(memInstr_->verticalScrollBar()->maximum());
}

void TfrmArchive::showModel() {
    filling_ = true;
    txtCurrent_->setText(q(form_.txtCurrent.text));
    txtFedId_->setText(q(form_.txtFedId.text));
    txtYear_->setText(q(form_.txtYear.text));
    // Refilled whenever the entries differ: an archive just made shows at once.
    QStringList captions, shown;
    for (const auto& item : form_.lstArchive) captions << q(item.caption);
    for (int i = 0; i < lstArchive_->count(); ++i) shown << lstArchive_->item(i)->text();
    if (shown != captions) {
        lstArchive_->clear();
        lstArchive_->addItems(captions);
    }
    lstArchive_->setCurrentRow(form_.lstArchiveIndex);
    btnRestore_->setEnabled(form_.btnRestore.enabled);
    filling_ = false;
    showMemo();
}

void TfrmArchive::showGrid() {
    filling_ = true;
    const auto& rows = form_.veParam.rows();
    veParam_->setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        auto* caption = new QTableWidgetItem(q(rows[i].caption));
        caption->setFlags(Qt::ItemIsEnabled);
        veParam_->setItem(r, 0, caption);
        if (rows[i].isPickList()) {
            auto* box = new QComboBox(veParam_);
            box->setObjectName(q("veParam:" + rows[i].caption));
            box->addItem(QString());
            for (const auto& e : rows[i].pickList) box->addItem(q(e));
            box->setCurrentText(q(rows[i].value));
            connect(box, &QComboBox::currentTextChanged, this, [this, i](const QString& text) {
                if (!filling_) form_.veParam.setValueAt(i, text.toStdString());
            });
            veParam_->setCellWidget(r, 1, box);
        } else {
            auto* value = new QTableWidgetItem(q(rows[i].value));
            // The tax year is the program's and cannot be changed here.
            if (sameCaption(rows[i].caption, "Tax Year")) ShowReadOnly(value, veParam_);
            veParam_->setItem(r, 1, value);
        }
    }
    veParam_->resizeColumnToContents(0);
    filling_ = false;
}

void TfrmArchive::setRunning(bool running) {
    btnArchive_->setEnabled(!running);
    btnRestore_->setEnabled(!running && form_.btnRestore.enabled);
    lstArchive_->setEnabled(!running);
    veParam_->setEnabled(!running);
}

void TfrmArchive::applyFocus() {
    const std::string f = form_.focusRequest;
    form_.focusRequest.clear();
    if (f == "txtFedId") txtFedId_->setFocus();
    else if (f == "lstArchive") lstArchive_->setFocus();
    else if (f == "veParam") veParam_->setFocus();
    else if (f.rfind("veParam:", 0) == 0) {
        // The row the error names: its value cell, ready to type or pick.
        const int row = form_.veParam.find(f.substr(8));
        veParam_->setFocus();
        if (row >= 0) {
            veParam_->setCurrentCell(row, 1);
            if (QWidget* cell = veParam_->cellWidget(row, 1)) cell->setFocus();
        }
    }
}

void TfrmArchive::btnArchiveClick() {
    form_.txtFedId.text = txtFedId_->text().toStdString();
    // Pending messages run while the files are written: no second start.
    setRunning(true);
    form_.btnArchiveClick();
    setRunning(false);
    applyFocus();
    showModel();
}

void TfrmArchive::lstArchiveClick(int row) {
    form_.lstArchiveClick(row);
    btnRestore_->setEnabled(form_.btnRestore.enabled);
}

void TfrmArchive::btnRestoreClick() {
    setRunning(true);
    form_.btnRestoreClick();
    setRunning(false);
    applyFocus();
    showModel();
}

void TfrmArchive::done(int result) {
    form_.FormClose();
    QDialog::done(result);
}

void InstallExportArchiveWindowHooks(Board& board, QWidget* parent) {
    QPointer<QWidget> owner = parent;
    board.hooks.TfrmW2FileSave = [owner](Board& b) {
        TfrmW2FileSave w(b, owner ? owner.data() : QApplication::activeWindow());
        w.exec();
    };
    board.hooks.TfrmArchive = [owner](Board& b) {
        TfrmArchive w(b, owner ? owner.data() : QApplication::activeWindow());
        w.exec();
        b.notifyChanged();
    };
}

}  // namespace taxloom
