#include "editing/gui/PrintingWindows.h"

#include <QPointer>
#include <QWidget>

#include "mainwindow/Board.h"
#include "platform/report/gui/ReportRenderer.h"

namespace taxloom {

ReportOutput PreviewOutput(QWidget* parent) {
    QPointer<QWidget> owner(parent);
    return [owner](const report::ReportTemplate& report, const std::string& title) {
        report::showPreview(report, owner.data(), QString::fromStdString(title));
    };
}

ReportOutput PdfOutput(const QString& path) {
    return [path](const report::ReportTemplate& report, const std::string&) { report::renderToPdf(report, path); };
}

void EditLastReportTemplate(Board& board) {
    const std::filesystem::path file = LastReportTemplateFile();
    if (file.empty()) {
        board.ui.showMessage(MessageKind::Information,
                             "No report has been printed yet. Print a report first; Edit Report then opens its "
                             "template.");
        return;
    }
    if (!std::filesystem::exists(file)) {
        board.ui.showMessage(MessageKind::Error, "The report template " + file.string() + " does not exist.");
        return;
    }
    try {
        report::openTemplateInEditor(file);
    } catch (const std::exception& e) {
        board.ui.showMessage(MessageKind::Error,
                             "The report template " + file.string() + " could not be opened for editing. " + e.what());
    }
}

void InstallPrintingWindowHooks(Board& board, QWidget* parent) {
    InstallPrintingHooks(board, PreviewOutput(parent));
    board.hooks.EditReport = [](Board& b) { EditLastReportTemplate(b); };
}

}  // namespace taxloom
