#include "mainwindow/HelpPages.h"

#include "platform/shell/Desktop.h"

namespace taxloom {

std::string HelpPageAddress(HelpPage page, const std::filesystem::path& appPath) {
    const char* name = "support.html";
    switch (page) {
        case HelpPage::Support:
            name = "support.html";
            break;
        case HelpPage::Contact:
            name = "contact.html";
            break;
        case HelpPage::Updates:
            name = "updates.html";
            break;
    }
    return (appPath / "help" / name).string();
}

void OpenDocument(const std::string& address) {
    if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0 || address.rfind("mailto:", 0) == 0)
        shell::openUrl(address);
    else shell::openFile(address);
}

}  // namespace taxloom
