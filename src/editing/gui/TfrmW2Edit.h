#pragma once
// The "W2 Edit" window: shows the W-2 editor's model (editing/W2Editor.h),
// forwards the user's events to its handlers and redraws from it. Bound
// controls carry their names ("s1_sFirstName", "c2_FedWages", ...) as Qt
// object names.
#include <QDialog>
#include <map>
#include <memory>
#include <string>

#include "editing/W2Editor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace taxloom {

class Board;

class TfrmW2Edit : public QDialog {
public:
    explicit TfrmW2Edit(Board& board, QWidget* parent = nullptr);
    ~TfrmW2Edit() override;

    W2Editor& model() { return *model_; }
    // Redraws every control from the model.
    void syncFromModel();

    void reject() override;  // Escape closes through the closing checks

protected:
    void closeEvent(QCloseEvent* event) override;
    // The focus asked for while the window was built, given once it shows.
    void showEvent(QShowEvent* event) override;

private:
    QString openingFocus_;
    // Reads the controls into the model, runs the handler (a database error
    // becomes an error message) and redraws.
    template <typename Fn>
    void run(Fn&& fn);
    void syncToModel();
    void layoutPanels();
    QWidget* buildDemographics();
    QWidget* buildW2();
    QWidget* buildStateLocal();
    QWidget* buildParams();

    Board& board_;
    std::unique_ptr<W2Editor> model_;
    bool syncing_ = false;

    std::map<std::string, QLineEdit*> edits_;
    std::map<std::string, QCheckBox*> checks_;
    QPlainTextEdit* box14_ = nullptr;

    QVBoxLayout* leftLayout_ = nullptr;
    QPushButton *pnlQB_ = nullptr, *pnlMan_ = nullptr;
    QListWidget *lstPeople_ = nullptr, *lstMan_ = nullptr, *lstState_ = nullptr, *lstLocal_ = nullptr;
    QLabel* lblManHint_ = nullptr;  // in place of an empty manual list
    QComboBox* cboType_ = nullptr;
    QPushButton* btnNewEmp_ = nullptr;
    QTabWidget* pgMain_ = nullptr;
    QTableWidget* veParam_ = nullptr;
    QComboBox* w2File_ = nullptr;
    QLineEdit* stateControl_ = nullptr;
    QStatusBar* sbMain_ = nullptr;
    QLabel *sbPanel0_ = nullptr, *sbPanel1_ = nullptr;
};

// Sets board.hooks.TfrmW2Edit to show the window modally over `parent`.
void InstallW2EditWindowHooks(Board& board, QWidget* parent = nullptr);

}  // namespace taxloom
