#include "mainwindow/gui/FitToContents.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

namespace taxloom {

namespace {

// Room for the frame, the text margins and the cursor of a line edit.
constexpr int kEditPadding = 16;

void widenEdit(QLineEdit* e) {
    if (e->text().isEmpty()) return;
    const int need = e->fontMetrics().horizontalAdvance(e->text()) + kEditPadding;
    if (e->minimumWidth() < need) e->setMinimumWidth(need);
}

void widenList(QListWidget* list) {
    if (list->count() == 0) return;
    const int need =
        list->sizeHintForColumn(0) + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() + 8;
    if (list->minimumWidth() < need) list->setMinimumWidth(need);
}

void widenCaptions(QTableWidget* table) {
    // The first column holds captions: show each whole. The value column
    // takes what is left.
    // Every row counts, not only those in view.
    if (table->columnCount() < 2 || table->rowCount() == 0) return;
    int widest = table->horizontalHeader()->sectionSizeHint(0);
    for (int r = 0; r < table->rowCount(); ++r)
        if (const QTableWidgetItem* it = table->item(r, 0))
            widest = std::max(widest, table->fontMetrics().horizontalAdvance(it->text()) + 16);
    if (table->columnWidth(0) < widest) table->setColumnWidth(0, widest);
    const int need = table->columnWidth(0) + table->horizontalHeader()->sectionSizeHint(1) + 2 * table->frameWidth() +
                     table->verticalScrollBar()->sizeHint().width() + 120;
    if (table->minimumWidth() < need) table->setMinimumWidth(need);
}

}  // namespace

void FitToContents(QWidget* window) {
    for (QLineEdit* e : window->findChildren<QLineEdit*>())
        if (e->isVisibleTo(window) || e->parentWidget() != window) widenEdit(e);
    for (QListWidget* l : window->findChildren<QListWidget*>()) widenList(l);
    for (QTableWidget* t : window->findChildren<QTableWidget*>()) widenCaptions(t);
    QSize want = window->size().expandedTo(window->minimumSizeHint()).expandedTo(window->sizeHint());
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        want = want.boundedTo(screen->availableGeometry().size());
    if (want != window->size()) window->resize(want);
}

}  // namespace taxloom
