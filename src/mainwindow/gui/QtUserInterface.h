#pragma once
// The user-interface port in the program: message boxes, the status line of
// the main window, the busy cursor and pending window messages.
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <QString>

#include "session/UserInterface.h"

namespace taxloom {

class QtUserInterface : public UserInterface {
public:
    // Messages are owned by `parent` (the main window, once it exists).
    void setParent(QWidget* parent) { parent_ = parent; }
    // The status bar's panel; statuses before it exists go nowhere.
    void setStatusLabel(QLabel* label) { status_ = label; }
    // The status bar's progress bar; progress before it exists goes nowhere.
    void setProgressBar(QProgressBar* bar) { progress_ = bar; }

    void showStatus(const std::string& text) override;
    void showMessage(MessageKind kind, const std::string& text) override;
    using UserInterface::ask;
    bool ask(const std::string& text, DefaultAnswer preselected) override;
    void setBusy(bool busy) override;
    void processEvents() override;
    void showProgress(int done, int total) override;

private:
    QPointer<QWidget> parent_;
    QPointer<QLabel> status_;
    QPointer<QProgressBar> progress_;
    bool busy_ = false;
};

}  // namespace taxloom
