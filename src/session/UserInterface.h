#pragma once
// The one port through which the core talks to the user: the status line,
// message dialogs, yes/no questions, the busy cursor and letting pending
// window messages run. The program implements it with Qt; tests and the
// scenario driver implement it with a script that records and answers.
#include <string>

namespace taxloom {

enum class MessageKind { Information, Warning, Error, Confirmation };

// The answer a question offers first (Enter, or a user who reads no
// further). A question whose Yes empties or replaces data the user has not
// kept elsewhere offers No.
enum class DefaultAnswer { Yes, No };

class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual void showStatus(const std::string& text) = 0;
    virtual void showMessage(MessageKind kind, const std::string& text) = 0;
    // A yes/no question; true for Yes.
    virtual bool ask(const std::string& text, DefaultAnswer preselected) = 0;
    bool ask(const std::string& text) { return ask(text, DefaultAnswer::Yes); }
    virtual void setBusy(bool busy) = 0;
    virtual void processEvents() = 0;
    // A progress bar for long work: `done` of `total` steps; a total of zero
    // or less takes the bar away. Ports without a bar ignore it.
    virtual void showProgress(int done, int total) {
        (void)done;
        (void)total;
    }
};

// The progress bar of one piece of long work: each advance moves the bar one
// step and lets the window repaint; the bar goes away however the work ends,
// so a failure never leaves a bar standing at half.
class ProgressSteps {
public:
    ProgressSteps(UserInterface& ui, int total) : ui_(ui), total_(total) { ui_.showProgress(0, total_); }
    ~ProgressSteps() { ui_.showProgress(0, 0); }
    ProgressSteps(const ProgressSteps&) = delete;
    ProgressSteps& operator=(const ProgressSteps&) = delete;

    // The step just begun; the bar shows the steps finished before it.
    void advance() {
        if (done_ < total_) ui_.showProgress(done_++, total_);
        ui_.processEvents();
    }
    // The work is whole: the bar shows it full before it goes.
    void finish() {
        done_ = total_;
        ui_.showProgress(total_, total_);
        ui_.processEvents();
    }

private:
    UserInterface& ui_;
    int total_;
    int done_ = 0;
};

// The busy cursor while it lives: the normal cursor comes back however the
// work ends.
class BusyCursor {
public:
    explicit BusyCursor(UserInterface& ui) : ui_(ui) { ui_.setBusy(true); }
    ~BusyCursor() { ui_.setBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    UserInterface& ui_;
};

}  // namespace taxloom
