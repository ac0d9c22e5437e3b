#pragma once
// How an import run talks to the user: its log lines, the messages it
// shows, the field it puts the focus on and the Load window's progress bar.
#include <string>

#include "import/LoadQuickBooks.h"

namespace taxloom {
class Board;
}

namespace taxloom::import {

class LoadProgress {
public:
    LoadProgress(Board& board, const LoadQBSink& sink) : b_(board), sink_(sink) {}

    // One line appended to the log.
    void log(const std::string& line);
    // A progress line: the window repaints after it.
    void line(const std::string& text);
    void info(const std::string& text);
    // The message of a failure; the busy cursor goes first.
    void error(const std::string& text);
    void focus(const std::string& control);

    void hideBar();
    // The bar shown for `count` steps (at least one).
    void setupBar(int count);
    void stepBar() { advanceBar(bar_.step); }
    // The window hears of the bar at most once per thousandth of it, and at
    // its end.
    void advanceBar(int steps);

private:
    void notifyBar();

    Board& b_;
    const LoadQBSink& sink_;
    LoadQBProgress bar_;
    int permille_ = 0;
};

}  // namespace taxloom::import
