/*
 * Log lines, focus requests and progress-bar changes go to the sink's callbacks, each only if that
 * callback is set, while messages and the busy cursor go through the board's UI. line and
 * advanceBar also let the window process pending events, so it repaints during a long run.
 */
#include "import/LoadProgress.h"

#include "mainwindow/Board.h"

namespace taxloom::import {

void LoadProgress::log(const std::string& line) {
    if (sink_.log) sink_.log(line);
}

void LoadProgress::line(const std::string& text) {
    log(text);
    b_.ui.processEvents();
}

void LoadProgress::info(const std::string& text) { b_.ui.showMessage(MessageKind::Information, text); }

void LoadProgress::error(const std::string& text) {
    b_.ui.setBusy(false);
    b_.ui.showMessage(MessageKind::Error, text);
}

void LoadProgress::focus(const std::string& control) {
    if (sink_.focus) sink_.focus(control);
}

void LoadProgress::notifyBar() {
    if (sink_.progress) sink_.progress(bar_);
}

void LoadProgress::hideBar() {
    bar_.visible = false;
    notifyBar();
}

void LoadProgress::setupBar(int count) {
    // A count of zero or less becomes one step, so the division in advanceBar never divides by
    // zero.
    bar_ = LoadQBProgress{true, 0, count > 0 ? count : 1, 0, 1};
    permille_ = 0;
    notifyBar();
}

void LoadProgress::advanceBar(int steps) {
    bar_.position += steps;
    // The product is taken in long long so that position times 1000 cannot overflow int. With a
    // maximum of 2000, positions 1 and 2 give 0 and 1 thousandths, so only the second notifies.
    int permille = static_cast<int>(static_cast<long long>(bar_.position) * 1000 / bar_.maximum);
    if (permille != permille_ || bar_.position >= bar_.maximum) {
        permille_ = permille;
        notifyBar();
        b_.ui.processEvents();
    }
}

}  // namespace taxloom::import
