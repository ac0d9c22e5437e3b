#pragma once
// A fresh home folder for a program started by a test, and the submitter
// stored in its settings file as the settings window stores it.
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "mainwindow/StartUp.h"
#include "platform/ini/IniFile.h"

namespace taxloom::testing {

// The program's folders, settings and database live under `home`.
inline void UseHome(const std::filesystem::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("HOMEDRIVE");
    ::unsetenv("HOMEPATH");
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
}

// A first start makes the settings file; `submitter` (keys of [Data]) is
// then stored in it. False when the program did not start.
inline bool StoreSubmitter(const std::vector<std::pair<const char*, const char*>>& submitter) {
    std::filesystem::path iniPath;
    {
        ScriptedUserInterface firstUi;
        Board first(firstUi);
        if (!StartUp(first)) return false;
        iniPath = first.folders.IniPath;
        FormClose(first);
    }
    IniFile ini(iniPath);
    ini.setAutoSave(false);
    for (const auto& [k, v] : submitter) ini.writeString("Data", k, v);
    ini.save();
    return true;
}

}  // namespace taxloom::testing
