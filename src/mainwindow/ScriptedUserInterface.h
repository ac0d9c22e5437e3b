#pragma once
// A user that answers from a script: records every status text, message and
// question; answers questions from a queue (default Yes).
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "session/UserInterface.h"

namespace taxloom {

class ScriptedUserInterface : public UserInterface {
public:
    struct Message {
        MessageKind kind;
        std::string text;
    };
    std::vector<std::string> statuses;
    std::vector<Message> messages;
    std::vector<std::string> questions;
    std::vector<DefaultAnswer> questionDefaults;  // the answer each question offered first
    std::deque<bool> answers;                     // next answers; Yes when empty
    bool defaultAnswer = true;
    bool busy = false;
    int eventsProcessed = 0;
    // Every progress call as (done, total); (0, 0) is the bar taken away.
    std::vector<std::pair<int, int>> progress;
    // Also print to standard error (the scenario driver): "status: ",
    // "error: ", "question: " and the answer given as "answer: Yes".
    bool echo = false;

    void showStatus(const std::string& text) override;
    void showMessage(MessageKind kind, const std::string& text) override;
    using UserInterface::ask;
    bool ask(const std::string& text, DefaultAnswer preselected) override;
    void setBusy(bool b) override { busy = b; }
    void processEvents() override { ++eventsProcessed; }
    void showProgress(int done, int total) override { progress.emplace_back(done, total); }

    std::string lastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }
    bool hasMessage(const std::string& text) const;
};

}  // namespace taxloom
