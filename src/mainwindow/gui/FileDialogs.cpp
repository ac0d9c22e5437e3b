#include "mainwindow/gui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "mainwindow/Board.h"
#include "mainwindow/UserFolders.h"

namespace taxloom {

namespace {

QString askWithDialog(QWidget* parent, const FilePick& p) {
    switch (p.kind) {
        case PickKind::OpenFile:
            return QFileDialog::getOpenFileName(parent, p.caption, p.start, p.filter);
        case PickKind::SaveFile:
            // Replacing a file is asked by the window that writes it, with
            // its own question.
            return QFileDialog::getSaveFileName(parent, p.caption, p.start, p.filter, nullptr,
                                                QFileDialog::DontConfirmOverwrite);
        case PickKind::Folder:
            return QFileDialog::getExistingDirectory(parent, p.caption, p.start);
    }
    return {};
}

// The folder that buttons sharing it open in, and the buttons it is shared with.
constexpr const char* kSharedFolder = "taxloomSharedFolder";
constexpr const char* kSharedWith = "taxloomSharedWith";

}  // namespace

FilePicker& filePicker() {
    static FilePicker picker = askWithDialog;
    return picker;
}

QString PickPath(Board& board, QWidget* parent, FilePick pick, const QString& current) {
    const QString typed = QString::fromStdString(ExpandHome(current.toStdString()));
    const QFileInfo info(typed);
    const QString lastFolder = QString::fromStdString(LastFolder(board).string());
    if (!typed.isEmpty() && info.isDir()) {
        pick.start = typed;
    } else if (!typed.isEmpty() && info.dir().exists() && info.path() != QStringLiteral(".")) {
        pick.start = typed;
    } else if (!typed.isEmpty() && info.path() != QStringLiteral(".")) {
        // A folder not made yet (the employer's and period's, made when a
        // file goes there): the dialog opens in the nearest folder above it
        // that exists, with the name proposed.
        QDir above(info.path());
        while (!above.exists() && !above.isRoot()) above.setPath(QFileInfo(above.path()).path());
        pick.start = pick.kind == PickKind::Folder ? above.path() : above.filePath(info.fileName());
    } else if (!typed.isEmpty() && pick.kind != PickKind::Folder) {
        // A name alone: proposed in the last folder.
        pick.start = QDir(lastFolder).filePath(info.fileName());
    } else {
        pick.start = lastFolder;
    }
    const QString picked = filePicker()(parent, pick);
    if (!picked.isEmpty()) RememberFolder(board, picked.toStdString());
    return picked;
}

QPushButton* BrowseButton(Board& board, QLineEdit* box, FilePick pick, const char* objectName) {
    auto* b = new QPushButton(QStringLiteral("Browse..."), box->parentWidget());
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, box, [&board, box, pick, b] {
        QString start = box->text();
        // A shared folder (ShareBrowseFolder): the box's name in it.
        const QString shared = b->property(kSharedFolder).toString();
        if (!shared.isEmpty() && QDir(shared).exists()) {
            const QString name = QFileInfo(QString::fromStdString(ExpandHome(start.toStdString()))).fileName();
            start = pick.kind == PickKind::Folder || name.isEmpty() ? shared : QDir(shared).filePath(name);
        }
        const QString picked = PickPath(board, b->window(), pick, start);
        if (picked.isEmpty()) return;
        const QString folder = pick.kind == PickKind::Folder ? picked : QFileInfo(picked).path();
        for (QObject* other : b->property(kSharedWith).value<QList<QObject*>>())
            if (other) other->setProperty(kSharedFolder, folder);
        box->setText(QDir::toNativeSeparators(picked));
        box->setFocus();
    });
    return b;
}

void ShareBrowseFolder(const std::vector<QPushButton*>& buttons) {
    QList<QObject*> all;
    for (QPushButton* b : buttons)
        if (b) all << b;
    for (QObject* b : all) b->setProperty(kSharedWith, QVariant::fromValue(all));
}

}  // namespace taxloom
