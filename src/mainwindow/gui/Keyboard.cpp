#include "mainwindow/gui/Keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTimer>

namespace taxloom {

namespace {

class ChooseFilter : public QObject {
public:
    ChooseFilter(QListWidget* list, std::function<void(QListWidgetItem*)> choose)
        : QObject(list), list_(list), choose_(std::move(choose)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != list_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Space) return false;
        QListWidgetItem* item = list_->currentItem();
        if (!item || !list_->isEnabled()) return false;
        // An entry with a check box keeps Space for its mark.
        if (key->key() == Qt::Key_Space && item->data(Qt::CheckStateRole).isValid()) return false;
        if (!item->isSelected()) item->setSelected(true);
        choose_(item);
        return true;
    }

private:
    QListWidget* list_;
    std::function<void(QListWidgetItem*)> choose_;
};

class EnterFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // Check boxes and radio buttons keep Enter for the window's default button.
        if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (!button->hasFocus() || !button->isEnabled() || !button->isVisible()) return false;
        button->click();
        return true;
    }
};

class GridFocusFilter : public QObject {
public:
    explicit GridFocusFilter(QTableWidget* grid) : QObject(grid), grid_(grid) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == grid_ && event->type() == QEvent::FocusIn && grid_->rowCount() > 0 &&
            !grid_->currentIndex().isValid())
            grid_->setCurrentCell(0, grid_->columnCount() > 1 ? 1 : 0);
        return false;
    }

private:
    QTableWidget* grid_;
};

bool holds(const QWidget* area, const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w == area) return true;
    return false;
}

// Puts the focus on the first empty required box whenever the window shows.
class FirstEmptyFocus : public QObject {
public:
    FirstEmptyFocus(QWidget* window, std::vector<RequiredBox> required)
        : QObject(window), required_(std::move(required)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            for (const RequiredBox& r : required_) {
                QLineEdit* box = r.box;
                if (!box || box->isHidden() || !box->isEnabled() || (r.applies && !r.applies())) continue;
                if (!box->text().trimmed().isEmpty()) continue;
                // After the show, so that the dialog's own first focus does
                // not take it back.
                QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
                box->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
        return false;
    }

private:
    std::vector<RequiredBox> required_;
};

}  // namespace

void FocusFirstEmpty(QWidget* window, std::vector<RequiredBox> required) {
    new FirstEmptyFocus(window, std::move(required));
}

void ChooseWithKeys(QListWidget* list, std::function<void(QListWidgetItem*)> choose) {
    list->installEventFilter(new ChooseFilter(list, std::move(choose)));
}

void DefaultButtonFollowsFocus(QDialog* dialog, std::vector<std::pair<QWidget*, QPushButton*>> areas,
                               QPushButton* fallback) {
    if (fallback) fallback->setDefault(true);
    // The focus moves while the dialog's children are being deleted, after the dialog itself has
    // stopped being a QDialog: the guards are plain object pointers that go null with what they watch.
    QPointer<QObject> owner = dialog;
    std::vector<std::pair<QPointer<QWidget>, QPointer<QPushButton>>> watched(areas.begin(), areas.end());
    QPointer<QPushButton> last = fallback;
    QObject::connect(qApp, &QApplication::focusChanged, dialog, [owner, watched, last](QWidget*, QWidget* now) {
        if (!owner || !now || static_cast<QObject*>(now->window()) != owner.data()) return;
        // A button that takes the focus is pressed by Enter itself.
        if (qobject_cast<QPushButton*>(now)) return;
        QPushButton* chosen = last;
        const QWidget* best = nullptr;
        for (const auto& [area, button] : watched)
            if (area && button && holds(area, now) && (!best || holds(best, area))) {
                best = area;
                chosen = button;
            }
        for (const auto& [area, button] : watched)
            if (button && button != chosen) button->setDefault(false);
        if (last && last != chosen) last->setDefault(false);
        if (chosen) chosen->setDefault(true);
    });
}

void EnterPressesFocusedButton() {
    if (!qApp || qApp->property("taxloomEnterPressesButton").toBool()) return;
    qApp->setProperty("taxloomEnterPressesButton", true);
    qApp->installEventFilter(new EnterFilter(qApp));
}

void ShowFocusOfGrid(QTableWidget* grid) {
    grid->installEventFilter(new GridFocusFilter(grid));
    const QString name = grid->objectName().isEmpty() ? QString() : QStringLiteral("#") + grid->objectName();
    grid->setStyleSheet(QStringLiteral("QTableWidget%1:focus { border: 2px solid palette(highlight); }").arg(name));
}

void SetTabOrder(const std::vector<QWidget*>& chain) {
    QWidget* previous = nullptr;
    for (QWidget* w : chain) {
        if (!w) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void ShowReadOnly(QLineEdit* box) {
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::ClickFocus);
    QPalette p = box->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    box->setPalette(p);
}

void ShowReadOnly(QTableWidgetItem* cell, const QWidget* table) {
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    cell->setBackground(table->palette().color(QPalette::Window));
}

}  // namespace taxloom
