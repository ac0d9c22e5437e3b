#include "editing/gui/PrintingWindows.h"

#include <QPointer>
#include <QWidget>

#include "mainwindow/Board.h"
#include "mainwindow/EmployerFolders.h"
#include "mainwindow/UserFolders.h"
#include "mainwindow/gui/FileDialogs.h"
#include "platform/report/gui/ReportRenderer.h"

namespace taxloom {

ReportOutput PreviewOutput(Board& board, QWidget* parent) {
    QPointer<QWidget> owner(parent);
    return [&board, owner](const report::ReportTemplate& report, const std::string& title) {
        // Saved as "<employer> <report> <period>.pdf" in the folder of the
        // employer and period, beside its filing files.
        const std::string name = ProposedReportFileName(board, title, ".pdf");
        report::PreviewOptions options;
        options.docName = QString::fromStdString(name.substr(0, name.size() - 4));
        options.pickPdfPath = [&board, name](QWidget* dialog) {
            const QString path =
                PickPath(board, dialog,
                         {PickKind::SaveFile, QStringLiteral("Save as PDF"), {}, QStringLiteral("PDF files (*.pdf)")},
                         QString::fromStdString((MadeReportFolder(board) / name).string()));
            // An earlier PDF of the same name is replaced only when the user says so.
            if (path.isEmpty()) return path;
            if (!ConfirmReplacingFile(board, path.toStdString())) {
                board.ShowStatus(LeftAsItWas(path.toStdString()));
                return QString();
            }
            KeepReportFolder(board, path.toStdString());
            return path;
        };
        report::showPreview(report, owner.data(), QString::fromStdString(title), options);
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
    InstallPrintingHooks(board, PreviewOutput(board, parent));
    board.hooks.EditReport = [](Board& b) { EditLastReportTemplate(b); };
}

}  // namespace taxloom
